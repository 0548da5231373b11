#pragma once
// The result codes of the conversion library: every member that returns int uses them,
// and a conversion returns the code of the step that failed first.

enum DocrenderResult : int {
    DOCRENDER_OK = 0,
    DOCRENDER_ERR_FAILED = -1,    // a TIFF input or output cannot be opened
    DOCRENDER_ERR_NOENGINE = -2,  // no engine; a picture or cover row not written
    DOCRENDER_ERR_TIMEOUT = -3,   // the job ran past its deadline and was deleted
    DOCRENDER_ERR_NOT_READY = -4,
    DOCRENDER_ERR_APPSTART = -6,  // the helper program could not be started
    DOCRENDER_ERR_BROWSER = -8,
    DOCRENDER_ERR_SOURCE = -9,  // the source cannot be read or converted
    DOCRENDER_ERR_EXCEPTION = -10,
    DOCRENDER_ERR_NOT_INITIALIZED = -11,  // CreateCover without an engine
    DOCRENDER_ERR_PRINTER_OPEN = -12,     // the virtual printer cannot be opened
    DOCRENDER_ERR_UNSUPPORTED = -14,      // target not ".jpg", or no driver for the source
    DOCRENDER_ERR_PRINTER_ACCESS = -16,   // opening the virtual printer was refused
    // Two of our own, so that the user is told why: a document that opens only with a
    // password, and one with more pages than the page limit (the printer's page range,
    // else CDocrenderEngine::kDefaultPageLimit). Neither leaves a page.
    DOCRENDER_ERR_PASSWORD = -17,
    DOCRENDER_ERR_TOO_MANY_PAGES = -18,
    // Office documents where the office program can be neither jailed nor confined (and
    // converting them unconfined is not allowed): the log names what is missing.
    DOCRENDER_ERR_UNCONFINED = -19,
};

// The TIFF merge functions' own codes.
constexpr int kTiffMergeOk = 0;
constexpr int kTiffMergeWriteFailed = 9;
constexpr int kTiffMergeOpenFailed = -1;
