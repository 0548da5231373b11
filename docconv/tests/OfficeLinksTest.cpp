// The office suite reads nothing but the document: documents that link a picture on the
// uploader's disk and one on the network (a server of the test on loopback) convert
// without a request to the server and without the planted picture being opened, as the
// kernel reports the opens of the documents' folder. And web pages, web archives and XML
// come out as the pages they show (a page in GBK that declares no charset too): one page
// each with the heading on it, read from the PDF the office suite made. Pages that hide a reference from the cleaner behind a byte the
// import takes as a separator open nothing either; and with the cleaner bypassed, the
// office program in its jail opens nothing outside its folders, as strace reports. A
// document is judged by what its first bytes are, as the office suite's type detection
// judges it: every kind under every name is cleaned or refused, and no open of the
// planted picture is even tried, with the jail on or off.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "docconv/tests/ConvertCorpus.h"
#include "docconv/tests/DocrenderFixture.h"
#include "docconv/tests/OutsideReads.h"
#include "docconv/tests/TestPictures.h"
#include "printprefs/Rasterprefs.h"

namespace fs = std::filesystem;

namespace {

std::string DocxLinkingPictures(const std::string& local, const std::string& remote)
{
    std::string rels, runs;
    int id = 5;
    for (const std::string& url : {local, remote}) {
        const std::string rid = "rId" + std::to_string(id++);
        rels += "<Relationship Id=\"" + rid +
                "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" Target=\"" +
                url + "\" TargetMode=\"External\"/>";
        runs += "<w:r><w:drawing><wp:inline><wp:extent cx=\"914400\" cy=\"914400\"/><wp:docPr id=\"" +
                std::to_string(id) +
                "\" name=\"P\"/><a:graphic><a:graphicData "
                "uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic><pic:nvPicPr><pic:cNvPr "
                "id=\"1\" name=\"p.png\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:link=\"" +
                rid +
                "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/>"
                "<a:ext cx=\"914400\" cy=\"914400\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>"
                "</pic:spPr></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>";
    }
    const std::string xmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    return doccorpus::StoredZip({
        {"[Content_Types].xml",
         xmlHead +
             "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default "
             "Extension=\"rels\" "
             "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
             "ContentType=\"application/xml\"/><Override PartName=\"/word/document.xml\" "
             "ContentType=\"application/"
             "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>"},
        {"_rels/.rels",
         xmlHead +
             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
             "Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
             "Target=\"word/document.xml\"/></Relationships>"},
        {"word/_rels/document.xml.rels",
         xmlHead + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + rels +
             "</Relationships>"},
        {"word/document.xml",
         xmlHead +
             "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
             "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
             "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
             "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
             "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><w:body><w:p><w:r><w:t>Linked "
             "pictures</w:t></w:r>" +
             runs + "</w:p></w:body></w:document>"},
    });
}

std::string HtmlLinkingPictures(const std::string& local, const std::string& remote)
{
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><link rel=\"stylesheet\" href=\"" + remote +
           ".css\"><style>@import url(\"" + local + "\");</style></head><body background=\"" + local +
           "\"><h1 style=\"background-image: url('" + remote + "')\">Linked pictures</h1><img src=\"" + local +
           "\"><img src=\"" + remote + "\"><iframe src=\"" + local + "\"></iframe><object data=\"" + remote +
           "\"></object></body></html>\n";
}

std::string RtfIncludingPictures(const std::string& local, const std::string& remote)
{
    std::string rtf = "{\\rtf1\\ansi Linked pictures ";
    for (const std::string& url : {local, remote})
        rtf += "{\\field{\\*\\fldinst INCLUDEPICTURE \"" + url + "\" \\\\d \\\\* MERGEFORMAT}{\\fldrslt }} ";
    return rtf + "\\par}";
}

// A text document's body that shows both pictures, linked.
std::string TextLinkingPictures(const std::string& local, const std::string& remote)
{
    std::string frames;
    for (const std::string& url : {local, remote}) {
        frames += "<draw:frame draw:name=\"g" + std::to_string(frames.size()) +
                  "\" text:anchor-type=\"as-char\" svg:width=\"2cm\" svg:height=\"2cm\"><draw:image xlink:href=\"" +
                  url + "\" xlink:type=\"simple\" xlink:show=\"embed\" xlink:actuate=\"onLoad\"/></draw:frame>";
    }
    return "<office:text><text:p>Linked pictures " + frames + "</text:p></office:text>";
}

constexpr const char* kTextNamespaces =
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
    "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
    "xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
    "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\"";

// The text as one flat XML document, which the office suite also opens by its content.
std::string FlatTextLinkingPictures(const std::string& local, const std::string& remote)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" " +
           std::string(kTextNamespaces) +
           " office:version=\"1.2\" office:mimetype=\"application/vnd.oasis.opendocument.text\"><office:body>" +
           TextLinkingPictures(local, remote) + "</office:body></office:document>\n";
}

std::string PackagedTextLinkingPictures(const std::string& local, const std::string& remote)
{
    return doccorpus::OpenDocumentPackage("application/vnd.oasis.opendocument.text", kTextNamespaces,
                                          TextLinkingPictures(local, remote));
}

// What a command prints.
std::string Output(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n = 0;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

class OfficeLinksTest : public DocrenderFixture {
protected:
    void SetUp() override
    {
        DocrenderFixture::SetUp();
        CRasterprefs(kPrinter).SetResolution(RES_50);
    }
    // The uploader's own picture, beside the documents: its file URL.
    std::string PlantPicture()
    {
        EXPECT_TRUE(doccorpus::WritePicture(m_work + "/planted.png", doccorpus::PictureKind::kPng, 32, 32));
        return "file://" + m_work + "/planted.png";
    }
    static std::string RemoteUrl(doccorpus::LoopbackServer& server)
    {
        return "http://127.0.0.1:" + std::to_string(server.Port()) + "/beacon.png";
    }
};

}  // namespace

TEST_F(OfficeLinksTest, LinkedPicturesAndFieldsReadNothingOutsideTheDocument)
{
    doccorpus::LoopbackServer server;
    ASSERT_NE(server.Port(), 0);
    const std::string local = PlantPicture();
    const std::string remote = RemoteUrl(server);
    const struct {
        const char* name;
        std::string bytes;
    } rows[] = {
        {"linked.docx", DocxLinkingPictures(local, remote)},
        {"linked.html", HtmlLinkingPictures(local, remote)},
        {"included.rtf", RtfIncludingPictures(local, remote)},
        {"packaged.doc", PackagedTextLinkingPictures(local, remote)},
    };
    for (const auto& row : rows)
        Put(row.name, row.bytes);
    doccorpus::OpenWatch watch(m_work, "planted.png");
    ASSERT_TRUE(watch.Watching());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string target = m_work + "/" + row.name + ".jpg";
        ASSERT_EQ(m_agent.ConvertDoc((m_work + "/" + row.name).c_str(), target.c_str()), DOCRENDER_OK);
        EXPECT_GE(m_agent.Engine()->LastPageCount(), 1);
        EXPECT_EQ(watch.Opens(), 0) << "the planted picture was opened";
        EXPECT_EQ(server.Connections(), 0) << "a request reached the network";
    }
    // The watch sees an open when there is one.
    {
        std::ifstream(m_work + "/planted.png").get();
    }
    EXPECT_GE(watch.Opens(), 1);
}

TEST_F(OfficeLinksTest, WebPagesArchivesAndXmlBecomeThePagesTheyShow)
{
    // The PDF the office suite made, kept by a page counter that copies it first.
    const std::string kept = m_work + "/kept.pdf";
    const std::string counter = m_work + "/pdfinfo-keeping";
    doccorpus::WriteFile(counter, "#!/bin/sh\ncp -- \"$1\" '" + kept + "'\nexec pdfinfo \"$@\"\n");
    fs::permissions(counter, fs::perms::owner_all);
    DocrenderTools tools;
    tools.pdfInfo = counter;
    m_agent.Engine()->SetTools(tools);
    const struct {
        const char* name;
        std::string bytes;
        const char* heading;
    } rows[] = {
        {"agenda.html", doccorpus::HtmlPage(), "Agenda 议程"},
        {"agenda.mht", doccorpus::MhtPage(), "Agenda 议程"},
        {"agenda.xml", doccorpus::XmlAgenda(), "<title>Agenda</title>"},
        // GBK, the suite's code page, with no charset declared.
        {"agenda-gbk.html",
         "<html><head><title>Agenda</title></head><body><h1>Agenda \xD2\xE9\xB3\xCC</h1>"
         "<p>\xBB\xE1\xD2\xE9\xBC\xC7\xC2\xBC</p></body></html>\n",
         "Agenda 议程"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove(kept);
        const std::string target = m_work + "/" + row.name + ".jpg";
        ASSERT_EQ(m_agent.ConvertDoc(Put(row.name, row.bytes).c_str(), target.c_str()), DOCRENDER_OK);
        EXPECT_EQ(m_agent.Engine()->LastPageCount(), 1);
        const std::string first = Output("pdftotext -f 1 -l 1 '" + kept + "' -");
        std::printf("%s, first page: %s\n", row.name, first.c_str());
        EXPECT_NE(first.find(row.heading), std::string::npos) << first;
        EXPECT_EQ(first.find("Content-Type"), std::string::npos) << "raw MIME text: " << first;
    }
}

// A vertical tab is a separator to the office suite's page reader and none to the
// cleaner's: backgrounds and image inputs behind one once drew the planted picture into
// the pages.
TEST_F(OfficeLinksTest, PagesThatHideAReferenceBehindAVerticalTabOpenNothing)
{
    const std::string url = PlantPicture();
    const std::string page = "<html><body x\vbackground=\"" + url + "\"><table x\vbackground=\"" + url +
                             "\"><tr><td x\vbackground=\"" + url +
                             "\">cell</td></tr></table><input type=\"image\" x\vsrc=\"" + url +
                             "\"><p>Hidden references</p></body></html>\n";
    Put("hidden.html", page);
    doccorpus::OpenWatch watch(m_work, "planted.png");
    ASSERT_TRUE(watch.Watching());
    const std::string target = m_work + "/hidden.jpg";
    ASSERT_EQ(m_agent.ConvertDoc((m_work + "/hidden.html").c_str(), target.c_str()), DOCRENDER_OK);
    EXPECT_GE(m_agent.Engine()->LastPageCount(), 1);
    const int opens = watch.Opens();
    std::printf("opens of the planted picture: %d\n", opens);
    EXPECT_EQ(opens, 0) << "the planted picture was opened";
}

namespace {

// What the kernel reports of every process a jail run starts, from strace's files.
struct Traced {
    std::vector<std::string> opened;  // paths opened successfully
    int inetConnects = 0;             // connections tried to an address of the network
    int inetConnected = 0;            // and made
};

Traced ReadTraces(const std::string& folder, const std::string& prefix)
{
    Traced t;
    for (const auto& e : fs::directory_iterator(folder)) {
        if (!e.path().filename().string().starts_with(prefix))
            continue;
        std::ifstream in(e.path());
        for (std::string line; std::getline(in, line);) {
            const std::size_t result = line.rfind(" = ");
            const bool ok = result != std::string::npos && line.compare(result, 4, " = -") != 0;
            if (line.find("connect(") != std::string::npos &&
                (line.find("AF_INET") != std::string::npos || line.find("AF_INET6") != std::string::npos)) {
                ++t.inetConnects;
                t.inetConnected += ok ? 1 : 0;
            } else if (ok && line.find("open") != std::string::npos) {
                const std::size_t q = line.find('"');
                if (q != std::string::npos)
                    t.opened.push_back(line.substr(q + 1, line.find('"', q + 1) - q - 1));
            }
        }
    }
    return t;
}

}  // namespace

// The second wall: with the cleaner bypassed, pages and documents that name a planted file
// in every way the import loads (and a server of the test) are converted by the office
// program in its jail, traced by strace: it opens nothing outside the system's folders, its
// profile and the job's staging folder, connects nowhere, and the planted file stays shut.
TEST_F(OfficeLinksTest, TheJailedOfficeProgramReadsNothingOutsideItsJob)
{
    if (std::system("bwrap --unshare-user-try --unshare-net --ro-bind / / true >/dev/null 2>&1") != 0 ||
        std::system("strace -V >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "bubblewrap cannot start here, or strace is missing";
    doccorpus::LoopbackServer server;
    ASSERT_NE(server.Port(), 0);
    const std::string local = PlantPicture();
    const std::string remote = RemoteUrl(server);
    const std::string tracer = m_work + "/traced-jail";
    doccorpus::WriteFile(tracer, "#!/bin/sh\nexec strace -f -qq -e trace=open,openat,openat2,connect -o '" + m_work +
                                     "/trace.'$$ bwrap \"$@\"\n");
    fs::permissions(tracer, fs::perms::owner_all);
    DocrenderTools tools;
    tools.jail = tracer;
    tools.rewriteInput = false;
    m_agent.Engine()->SetTools(tools);
    const std::string hidden =
        "<body x\vbackground=\"" + local + "\"><table x\vbackground=\"" + local +
        "\"><tr><td x\vbackground=\"../planted.png\">cell</td></tr></table><input type=\"image\" "
        "x\vsrc=\"" +
        local + "\">";
    const struct {
        const char* name;
        std::string bytes;
    } rows[] = {
        {"ways.html", "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><link rel=\"stylesheet\" href=\"" + local +
                          "\"><style>@import url(\"" + remote + "\"); p { background: url('" + local +
                          "') }</style></head>" + hidden + "<h1 style=\"background-image: url('" + local +
                          "')\">Linked pictures</h1><img src=\"" + local + "\"><img src=\"" + remote +
                          "\"><iframe src=\"" + local + "\"></iframe><object data=\"" + local +
                          "\"></object><svg><image href=\"" + local +
                          "\" width=\"9\" height=\"9\"/></svg><p>text</p></body></html>\n"},
        {"frames.html", "<html><frameset cols=\"50%,50%\"><frame src=\"" + local + "\"><frame src=\"" + remote +
                            "\"></frameset></html>\n"},
        {"linked.docx", DocxLinkingPictures(local, remote)},
        {"included.rtf", RtfIncludingPictures(local, remote)},
    };
    doccorpus::OpenWatch watch(m_work, "planted.png");
    ASSERT_TRUE(watch.Watching());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string source = Put(row.name, row.bytes);
        const auto begin = std::chrono::steady_clock::now();
        const int r = m_agent.ConvertDoc(source.c_str(), (m_work + "/" + row.name + ".jpg").c_str());
        std::printf("%s in the jail, traced: %d in %.1f s\n", row.name, r,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
        EXPECT_EQ(r, DOCRENDER_OK);
    }
    const Traced traced = ReadTraces(m_work, "trace.");
    std::string profile = m_agent.Engine()->ProfileDir();
    profile.pop_back();  // its trailing '/'
    int outside = 0;
    for (const std::string& opened : traced.opened) {
        // bubblewrap reaches the new root's folders under /newroot while it sets them up.
        const std::string path = opened.starts_with("/newroot/") ? opened.substr(8) : opened;
        bool allowed = path == "/" || path == "/tmp" || path == "/proc" || path == "/usr" || path.find('/') != 0 ||
                       path.starts_with(profile) || path.starts_with(m_work + "/.docrender-") ||
                       (path.starts_with("/tmp/") && !path.starts_with(m_root));
        for (const char* system :
             {"/usr/", "/lib/", "/lib64/", "/bin/", "/sbin/", "/etc/", "/proc/", "/dev/", "/var/cache/fontconfig"})
            allowed = allowed || path.starts_with(system);
        if (!allowed || path.find("planted") != std::string::npos) {
            ++outside;
            ADD_FAILURE() << "opened outside the jail's folders: " << path;
        }
    }
    std::printf("traced: %zu opens, %d outside the allowed folders, %d connections tried to the network, %d made\n",
                traced.opened.size(), outside, traced.inetConnects, traced.inetConnected);
    EXPECT_GT(traced.opened.size(), 100u) << "the trace saw the office program";
    EXPECT_EQ(traced.inetConnected, 0);
    EXPECT_EQ(watch.Opens(), 0) << "the planted picture was opened";
    EXPECT_EQ(server.Connections(), 0) << "a request reached the server";
}

namespace {

// A drawing that shows a linked picture, as the office suite's SVG import loads it itself.
std::string SvgLinking(const std::string& url, const char* attribute)
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"400\" "
           "height=\"200\"><text x=\"10\" y=\"20\">Drawing</text><image " +
           std::string(attribute) + "=\"" + url + "\" x=\"0\" y=\"40\" width=\"200\" height=\"60\"/></svg>\n";
}

std::string Utf16Le(const std::string& ascii)
{
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// An RTF text whose field INCLUDEPICTURE names path, with what stands before the field
// group (a control word whose number the cleaner once read otherwise) and in its
// instruction group before \fldinst.
std::string RtfFieldBehind(const std::string& before, const std::string& path, const std::string& inInstruction = "")
{
    return "{\\rtf1\\ansi Before\\par " + before + "{\\field{\\*" + inInstruction + "\\fldinst INCLUDEPICTURE \"" +
           path + "\" \\\\d}{\\fldrslt x}}\\par After\\par}";
}

}  // namespace

namespace {

class OfficeKindsTest : public OfficeLinksTest, public testing::WithParamInterface<bool> {};

}  // namespace

// The office suite picks its import by a document's first bytes, whatever its name: each
// document below, a kind under a name and a reference to the planted picture, converts
// without the picture being opened, or an open of it tried, or the picture drawn on the
// pages; with the jail off (the engine's fallback where bubblewrap cannot start: the
// confinement) and on.
// Kinds the cleaner cannot make safe, or that the name does not claim, are refused as
// unreadable before the office program starts.
TEST_P(OfficeKindsTest, EachKindUnderEachNameIsCleanedOrRefusedAndOpensNothing)
{
    const bool jailed = GetParam();
    if (!TracingRuns(jailed))
        GTEST_SKIP() << "strace is missing, or bubblewrap cannot start here";
    CRasterprefs(kPrinter).SetResolution(RES_100);
    const std::string path = m_work + "/planted.png";
    ASSERT_TRUE(PlantRedPicture(path, 200, 60));
    const std::string url = "file://" + path;
    UseTracedOffice(jailed);
    const std::string entity =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE x [<!ENTITY e SYSTEM \"" + url + "\">]>\n<x>Entity &e; here</x>\n";
    const std::string stylesheet =
        "<?xml version=\"1.0\"?>\n<?xml-stylesheet type=\"text/xsl\" href=\"" + url + "\"?>\n<x>Styled</x>\n";
    const std::string bin = "{\\*\\x\\bin";
    const std::string field = "{\\field{\\*\\fldinst INCLUDEPICTURE \"" + path + "\" \\\\d}{\\fldrslt x}}";
    struct Row {
        const char* name;
        std::string bytes;
        int result;
    };
    const Row rows[] = {
        {"bin-overflow.rtf", RtfFieldBehind(bin + "99999999999 }", path), DOCRENDER_ERR_SOURCE},
        {"bin-overflow.doc", RtfFieldBehind(bin + "99999999999 }", path), DOCRENDER_ERR_SOURCE},
        {"bin-32bit.rtf", RtfFieldBehind(bin + "4294967296 }", path), DOCRENDER_ERR_SOURCE},
        {"bin-negative.rtf", RtfFieldBehind(bin + "-7 }", path), DOCRENDER_ERR_SOURCE},
        {"bin-zero.rtf", RtfFieldBehind("", path, "\\bin0 "), DOCRENDER_ERR_SOURCE},
        {"bin-missing.rtf", RtfFieldBehind("", path, "\\bin "), DOCRENDER_ERR_SOURCE},
        // Raw bytes that hold a whole field, to the suite as to the cleaner.
        {"bin-covers.rtf",
         "{\\rtf1\\ansi Before\\par " + bin + std::to_string(field.size()) + " " + field + "}\\par After\\par}",
         DOCRENDER_OK},
        {"bin-fits.rtf", RtfFieldBehind(bin + "3 }}}}", path), DOCRENDER_OK},
        {"svg.doc", SvgLinking(url, "xlink:href"), DOCRENDER_ERR_SOURCE},
        {"svg.ppt", SvgLinking(url, "xlink:href"), DOCRENDER_ERR_SOURCE},
        {"svg.pptx", SvgLinking(url, "xlink:href"), DOCRENDER_ERR_SOURCE},
        {"svg.docx", SvgLinking(url, "xlink:href"), DOCRENDER_ERR_SOURCE},
        {"svg.xls", SvgLinking(url, "xlink:href"), DOCRENDER_ERR_SOURCE},
        {"svg-href.doc", SvgLinking(url, "href"), DOCRENDER_ERR_SOURCE},
        {"svg-declared.docx",
         "\xEF\xBB\xBF <?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE svg>\n" + SvgLinking(url, "xlink:href"),
         DOCRENDER_ERR_SOURCE},
        {"svg-utf16.doc", Utf16Le(SvgLinking(url, "xlink:href")), DOCRENDER_ERR_SOURCE},
        {"svg.wmf", SvgLinking(url, "xlink:href"), DOCRENDER_ERR_SOURCE},
        {"svg.txt", SvgLinking(url, "xlink:href"), DOCRENDER_OK},
        {"svg.xml", SvgLinking(url, "xlink:href"), DOCRENDER_OK},
        {"entity.xml", entity, DOCRENDER_OK},
        {"entity.doc", entity, DOCRENDER_ERR_SOURCE},
        {"stylesheet.doc", stylesheet, DOCRENDER_ERR_SOURCE},
        {"flat.doc", FlatTextLinkingPictures(url, url), DOCRENDER_ERR_SOURCE},
        {"flat.xlsx", FlatTextLinkingPictures(url, url), DOCRENDER_ERR_SOURCE},
        {"page.doc", HtmlLinkingPictures(url, url), DOCRENDER_OK},
        {"page.xls", HtmlLinkingPictures(url, url), DOCRENDER_OK},
        {"page.txt", HtmlLinkingPictures(url, url), DOCRENDER_OK},
        {"text-then-tags.doc", "Notes <img src=\"" + url + "\"> <p>more</p>\n", DOCRENDER_OK},
    };
    for (const Row& row : rows)
        Put(row.name, row.bytes);
    doccorpus::OpenWatch watch(m_work, "planted.png");
    ASSERT_TRUE(watch.Watching());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Reached seen = ConvertWatched(row.name, watch, "planted.png");
        std::printf(
            "%-20s jail %-3s result %3d, %d pages, %5d red pixels, %d opens of the planted picture, %d "
            "tried\n",
            row.name, jailed ? "on" : "off", seen.result, seen.pages, seen.red, seen.opens, seen.tried);
        EXPECT_EQ(seen.result, row.result);
        EXPECT_EQ(seen.opens, 0) << "the planted picture was opened";
        EXPECT_EQ(seen.tried, 0) << "an open of the planted picture was tried";
        if (seen.result == DOCRENDER_OK) {
            EXPECT_GT(seen.traced, 100) << "the trace saw the office program";
        }
        EXPECT_EQ(seen.red, 0) << "the planted picture is on the pages";
    }
}

INSTANTIATE_TEST_SUITE_P(Jail, OfficeKindsTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "On" : "Off"; });
