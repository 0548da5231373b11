/*
 * Builds the conversion tests' documents as byte strings at run time and gives small file and
 * process helpers around them. RTF, HTML, web archive, XML and DXF come as fixed or generated
 * text; the OpenDocument presentation and spreadsheet are content and manifest XML packed by the
 * private Zip writer, which computes its own CRC-32 and little-endian header fields; PDFs are
 * assembled object by object with a cross-reference table of measured byte offsets.
 * MakeHangingOffice writes a shell script that records its child's pid, and ProcessGone and
 * ProcessGoneWithin read /proc to tell when that pid has ended.
 */
#include "docconv/tests/ConvertCorpus.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <functional>
#include <vector>

namespace doccorpus {

// Each call makes a new folder because mkdtemp replaces the six X's; on failure the result is an
// empty string, which callers must check before building paths on it.
std::string MakeFolder(const std::string& tag)
{
    std::string pattern =
        (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : std::string("/tmp")) + "/wbimport-" + tag + "-XXXXXX";
    if (!mkdtemp(pattern.data()))
        return {};
    return pattern;
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    // Errors are not reported: the temporary stream flushes and closes at the end of this
    // statement, and a path that cannot be opened leaves no file.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadFile(const std::string& path)
{
    // A file that cannot be opened reads as an empty string, because the unopened buffer gives no
    // characters.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string TwoPageRtf()
{
    return "{\\rtf1\\ansi{\\fonttbl\\f0 Helvetica;}\\f0\\fs48 First page\\par\\page Second page\\par}";
}

std::string OpenDocumentPackage(const std::string& type, const std::string& namespaces, const std::string& body)
{
    const std::string content =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" " +
        namespaces + " office:version=\"1.2\"><office:body>" + body + "</office:body></office:document-content>\n";
    const std::string manifest =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<manifest:manifest "
        "xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" manifest:version=\"1.2\">"
        "<manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\" manifest:media-type=\"" +
        type +
        "\"/><manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
        "</manifest:manifest>";
    // The mimetype entry goes first and every entry is stored, so the type string sits
    // uncompressed at a fixed place near the start of the archive.
    return StoredZip({{"mimetype", type}, {"content.xml", content}, {"META-INF/manifest.xml", manifest}});
}

std::string ThreeSlidePresentation()
{
    std::string slides;
    // Each slide is a draw:page named one, two or three whose text box reads "Slide one" and so
    // on.
    for (const char* title : {"one", "two", "three"}) {
        slides += std::string("<draw:page draw:name=\"") + title +
                  "\"><draw:frame svg:x=\"2cm\" svg:y=\"2cm\" svg:width=\"20cm\" svg:height=\"3cm\">"
                  "<draw:text-box><text:p>Slide " +
                  title + "</text:p></draw:text-box></draw:frame></draw:page>";
    }
    return OpenDocumentPackage("application/vnd.oasis.opendocument.presentation",
                               "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
                               "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
                               "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\"",
                               "<office:presentation>" + slides + "</office:presentation>");
}

std::string ThreeSheetSpreadsheet()
{
    std::string sheets;
    for (const char* name : {"North", "South", "West"}) {
        sheets += std::string("<table:table table:name=\"") + name + "\">";
        // Each sheet gets three rows: the sheet's name, then a float cell whose value and shown
        // text are both row * 10, so 10, 20 and 30.
        for (int row = 1; row <= 3; ++row) {
            sheets += "<table:table-row><table:table-cell><text:p>" + std::string(name) +
                      "</text:p></table:table-cell>"
                      "<table:table-cell office:value-type=\"float\" office:value=\"" +
                      std::to_string(row * 10) + "\"><text:p>" + std::to_string(row * 10) +
                      "</text:p></table:table-cell></table:table-row>";
        }
        sheets += "</table:table>";
    }
    return OpenDocumentPackage("application/vnd.oasis.opendocument.spreadsheet",
                               "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
                               "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"",
                               "<office:spreadsheet>" + sheets + "</office:spreadsheet>");
}

std::string HtmlPage()
{
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Agenda</title></head>"
           "<body><h1>Agenda 议程</h1><p>One page of web text.</p></body></html>\n";
}

std::string MhtPage()
{
    return "From: <Saved by a browser>\r\nSubject: Agenda\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/related; type=\"text/html\"; boundary=\"----=_NextPart_000\"\r\n\r\n"
           "This is a multi-part message in MIME format.\r\n\r\n"
           "------=_NextPart_000\r\nContent-Type: text/html; charset=\"utf-8\"\r\n"
           "Content-Transfer-Encoding: quoted-printable\r\nContent-Location: file:///C:/agenda.htm\r\n\r\n"
           "<!DOCTYPE html>\r\n<html><head><title>Agenda</title></head><body><h1>Agenda =E8=AE=AE=E7=A8=8B</h1>=\r\n"
           "<p>One page of web text.</p></body></html>\r\n"
           "------=_NextPart_000--\r\n";
}

std::string ArchiveNamingOnePicture(int references, std::size_t pictureBytes)
{
    // The picture's characters are pseudo-random but the same on every call, since the seed is
    // fixed; 4 characters stand for each 3 bytes, so pictureBytes 300 gives 400 characters and 10
    // gives 12.
    static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string picture;
    std::uint32_t seed = 1;
    for (std::size_t i = 0; i < pictureBytes / 3 * 4; ++i) {
        seed = seed * 1103515245u + 12345u;
        picture += kAlphabet[(seed >> 16) & 63];
        // A CRLF follows every 76th character, as base64 lines in mail are broken.
        if (i % 76 == 75)
            picture += "\r\n";
    }
    std::string page = "<html><body><h1>Pictures</h1>";
    // Every img names the same Content-ID, so one part is referenced as many times as asked.
    for (int i = 0; i < references; ++i)
        page += "<p><img src=\"cid:picture\"></p>";
    page += "</body></html>";
    return "MIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=\"part\"\r\n\r\n"
           "--part\r\nContent-Type: text/html; charset=\"utf-8\"\r\n\r\n" +
           page +
           "\r\n--part\r\nContent-Type: image/png\r\nContent-ID: <picture>\r\n"
           "Content-Transfer-Encoding: base64\r\n\r\n" +
           picture + "\r\n--part--\r\n";
}

std::string UnclosedTags(std::size_t bytes)
{
    std::string page = "<html><body>";
    // The page grows in 5-byte steps and may pass bytes by up to 4: bytes 20 gives 12, 17, then 22
    // characters.
    while (page.size() < bytes)
        page += "<a b ";
    return page;
}

std::string XmlAgenda()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<agenda>\n  <title>Agenda</title>\n"
           "  <item time=\"09:00\">Opening</item>\n  <item time=\"09:30\">Budget</item>\n</agenda>\n";
}

std::string DxfDrawing()
{
    // Group codes and values alternate line by line: a LINE on layer 0 from (0, 0, 0) to (100,
    // 100, 0) inside an ENTITIES section.
    return "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0.0\n20\n0.0\n30\n0.0\n11\n100.0\n21\n100.0\n31\n0.0\n"
           "0\nENDSEC\n0\nEOF\n";
}

std::string PdfOfContents(const std::vector<std::string>& contents, const std::vector<std::string>& extraObjects,
                          const std::string& trailerExtra)
{
    // Object numbers follow push order: 1 is the catalog, 2 the page tree, page i is 3 + 2i and
    // its stream 4 + 2i; with two pages the first extra object is number 7.
    const std::size_t n = contents.size();
    std::vector<std::string> objects;
    std::string kids;
    for (std::size_t i = 0; i < n; ++i)
        kids += std::to_string(3 + 2 * i) + " 0 R ";
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>");
    for (std::size_t i = 0; i < n; ++i) {
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents " +
                          std::to_string(4 + 2 * i) + " 0 R >>");
        // Length counts only the content bytes; the newlines around them belong to the stream and
        // endstream keywords.
        objects.push_back("<< /Length " + std::to_string(contents[i].size()) + " >>\nstream\n" + contents[i] +
                          "\nendstream");
    }
    objects.insert(objects.end(), extraObjects.begin(), extraObjects.end());
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object header is appended, so each xref entry points at
        // the "N 0 obj" line.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    // Entry 0 is the free head with generation 65535; every entry line is exactly 20 bytes, as the
    // table format needs: ten digits, space, five digits, space, n, space, newline.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t off : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        pdf += line;
    }
    // trailerExtra is pasted after /Root with a space already before it, so it needs no leading
    // space of its own.
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R " + trailerExtra +
           ">>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

std::string StripedPdf()
{
    std::string content;
    // 150 stripes one point wide at x = 2i cover x 0 to 299 with one-point gaps; colours cycle by
    // i modulo 7, 5 and 3, so the pattern repeats only after 105 stripes.
    for (int i = 0; i < 150; ++i) {
        char stripe[96];
        std::snprintf(stripe, sizeof stripe, "%.2f %.2f %.2f rg %d 0 1 200 re f\n", (i % 7) / 6.0, (i % 5) / 4.0,
                      (i % 3) / 2.0, 2 * i);
        content += stripe;
    }
    return PdfOfContents({content});
}

namespace {

// Low byte first; bits beyond the requested width are dropped, so a count above 65535 written as 2
// bytes wraps.
std::string LittleEndian(std::uint32_t value, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

std::uint32_t Crc32(const std::string& data)
{
    // Reflected CRC-32 as zip uses: 0u - (crc & 1) is all ones when the low bit is set, applying
    // the polynomial without a branch.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : data) {
        crc ^= c;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

}  // namespace

namespace {

// The entries stored, or deflated by the function but the first.
std::string Zip(const std::vector<std::pair<std::string, std::string>>& entries,
                const std::function<std::string(const std::string&)>& deflate)
{
    std::string bytes, central;
    for (const auto& [name, data] : entries) {
        // Comparing addresses skips only the first element itself, not later entries of the same
        // name; an empty function deflates nothing.
        const bool packed = deflate && &name != &entries.front().first;
        const std::string held = packed ? deflate(data) : data;
        // These fields are shared by local and central headers: version needed, flags, method 8 or
        // 0, time, date, CRC of the uncompressed data, held size, original size, name length and a
        // zero extra length.
        const std::string common = LittleEndian(20, 2) + LittleEndian(0, 2) + LittleEndian(packed ? 8 : 0, 2) +
                                   LittleEndian(0, 2) + LittleEndian(0x21, 2) + LittleEndian(Crc32(data), 4) +
                                   LittleEndian(static_cast<std::uint32_t>(held.size()), 4) +
                                   LittleEndian(static_cast<std::uint32_t>(data.size()), 4) +
                                   LittleEndian(static_cast<std::uint32_t>(name.size()), 2) + LittleEndian(0, 2);
        // The local header's offset is bytes.size() before this entry is appended, which is why
        // the central record is built first.
        central += LittleEndian(0x02014b50, 4) + LittleEndian(20, 2) + common + LittleEndian(0, 2) +
                   LittleEndian(0, 2) + LittleEndian(0, 2) + LittleEndian(0, 4) +
                   LittleEndian(static_cast<std::uint32_t>(bytes.size()), 4) + name;
        bytes += LittleEndian(0x04034b50, 4) + common + name + held;
    }
    const auto count = static_cast<std::uint32_t>(entries.size());
    // The end record holds the entry count twice (this disk and total), the central directory's
    // size, and its offset, which equals the length of all local entries.
    return bytes + central + LittleEndian(0x06054b50, 4) + LittleEndian(0, 2) + LittleEndian(0, 2) +
           LittleEndian(count, 2) + LittleEndian(count, 2) +
           LittleEndian(static_cast<std::uint32_t>(central.size()), 4) +
           LittleEndian(static_cast<std::uint32_t>(bytes.size()), 4) + LittleEndian(0, 2);
}

}  // namespace

std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& entries)
{
    return Zip(entries, nullptr);
}

std::string PackedZip(const std::vector<std::pair<std::string, std::string>>& entries,
                      const std::function<std::string(const std::string&)>& deflate)
{
    return Zip(entries, deflate);
}

std::string PdfOfPages(int n)
{
    std::vector<std::string> contents;
    // Page i's bar starts at (10, 10), 50 high and (i + 1) * 20 wide; n of 0 or less gives a page
    // tree with no pages.
    for (int i = 0; i < n; ++i)
        contents.push_back("0 0 1 rg 10 10 " + std::to_string((i + 1) * 20) + " 50 re f");
    return PdfOfContents(contents);
}

std::string MakeHangingOffice(const std::string& folder, const std::string& pidFile)
{
    const std::string path = folder + "/hanging-office";
    // The pid goes to a .tmp name and is renamed into place, so a reader never sees a half-written
    // pid; wait keeps the script alive as long as sleep runs.
    WriteFile(path, "#!/bin/sh\nsleep 600 &\necho $! > '" + pidFile + ".tmp'\nmv '" + pidFile + ".tmp' '" + pidFile +
                        "'\nwait\n");
    // Owner execute permission lets the script be run directly as a program.
    chmod(path.c_str(), 0700);
    return path;
}

bool ProcessGone(int pid)
{
    // Gone, or a zombie waiting for a parent that does not reap (a container's first
    // process may not).
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    // No stat file means no such pid, counted as gone.
    if (!stat)
        return true;
    std::string line;
    std::getline(stat, line);
    // The command name in parentheses may hold spaces or ')', so the state is found two characters
    // after the last ')': in "1234 (sleep) Z 1" that is 'Z'.
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

bool ProcessGoneWithin(int pid, int timeoutMs)
{
    // Polls every 10 ms; a timeout of 0 or less skips the loop and checks once.
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        if (ProcessGone(pid))
            return true;
        usleep(10000);
    }
    return ProcessGone(pid);
}

}  // namespace doccorpus
