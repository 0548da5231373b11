// Office packages whose only link to a picture of the user's sits one level down: in an
// SVG picture the package holds, in an embedded object without a picture of its own or
// with one the office suite draws afresh, or behind /proc/self/cwd (the client's working
// folder, reached without knowing any name).
// Each converts under several office names, in the jail and in the fallback where no jail
// can start, traced by strace: the planted picture is never opened nor drawn.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "docconv/DocrenderResult.h"
#include "docconv/tests/ConvertCorpus.h"
#include "docconv/tests/DocrenderFixture.h"
#include "docconv/tests/ProtectedDocs.h"
#include "printprefs/Rasterprefs.h"

namespace fs = std::filesystem;

namespace {

// A zip as office programs write one: the first entry (the mime type) stored, the rest deflated.
std::string Package(const std::vector<std::pair<std::string, std::string>>& entries)
{
    return doccorpus::PackedZip(entries, doccorpus::RawDeflate);
}

constexpr const char* kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// An SVG drawing, white, with what is given over it.
std::string WhiteSvg(const std::string& over)
{
    return std::string(kXmlHead) +
           "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"400\" "
           "height=\"200\" viewBox=\"0 0 400 200\"><rect x=\"0\" y=\"0\" width=\"400\" height=\"200\" "
           "fill=\"#ffffff\"/>" +
           over + "</svg>\n";
}

// An SVG drawing that shows a linked picture, red where the planted picture is drawn.
std::string SvgLinking(const std::string& url)
{
    return WhiteSvg("<image x=\"0\" y=\"0\" width=\"400\" height=\"200\" xlink:href=\"" + url + "\"/>");
}

constexpr const char* kOdfNamespaces =
    "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
    "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
    "xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
    "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\"";

std::string OdfContent(const std::string& body)
{
    return std::string(kXmlHead) + "<office:document-content " + kOdfNamespaces +
           " office:version=\"1.2\"><office:body>" + body + "</office:body></office:document-content>\n";
}

std::string Manifest(const std::string& type, const std::vector<std::pair<std::string, std::string>>& parts)
{
    std::string entries;
    for (const auto& [path, media] : parts)
        entries += "<manifest:file-entry manifest:full-path=\"" + path + "\" manifest:media-type=\"" + media + "\"/>";
    return std::string(kXmlHead) +
           "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
           "manifest:version=\"1.2\"><manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\" "
           "manifest:media-type=\"" +
           type + "\"/><manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>" +
           entries + "</manifest:manifest>";
}

constexpr const char* kOdt = "application/vnd.oasis.opendocument.text";

// A frame of 16 x 8 cm on a text page, holding what is given.
std::string TextFrame(const std::string& inner)
{
    return "<office:text><text:p>Package</text:p><text:p><draw:frame draw:name=\"f\" text:anchor-type=\"as-char\" "
           "svg:width=\"16cm\" svg:height=\"8cm\">" +
           inner + "</draw:frame></text:p></office:text>";
}

// A text document showing an SVG picture of its own, which links the planted picture.
std::string OdfWithSvg(const std::string& url)
{
    return Package(
        {{"mimetype", kOdt},
         {"content.xml", OdfContent(TextFrame("<draw:image xlink:href=\"Pictures/x.svg\" xlink:type=\"simple\" "
                                              "xlink:show=\"embed\" xlink:actuate=\"onLoad\"/>"))},
         {"Pictures/x.svg", SvgLinking(url)},
         {"META-INF/manifest.xml", Manifest(kOdt, {{"Pictures/x.svg", "image/svg+xml"}})}});
}

// A text document with an embedded text and no picture standing in for it: the embedded
// text shows the planted picture, linked.
std::string OdfWithObject(const std::string& url)
{
    const std::string inner =
        "<office:text><text:p><draw:frame text:anchor-type=\"as-char\" svg:width=\"16cm\" svg:height=\"8cm\">"
        "<draw:image xlink:href=\"" +
        url +
        "\" xlink:type=\"simple\" xlink:show=\"embed\" xlink:actuate=\"onLoad\"/></draw:frame></text:p>"
        "</office:text>";
    return Package(
        {{"mimetype", kOdt},
         {"content.xml", OdfContent(TextFrame("<draw:object xlink:href=\"./Object 1\" xlink:type=\"simple\" "
                                              "xlink:show=\"embed\" xlink:actuate=\"onLoad\"/>"))},
         {"Object 1/content.xml", OdfContent(inner)},
         {"META-INF/manifest.xml", Manifest(kOdt, {{"Object 1/", kOdt}, {"Object 1/content.xml", "text/xml"}})}});
}

// A relationship of the document to a part of the package.
std::string Relationship(const std::string& id, const std::string& type, const std::string& target)
{
    return "<Relationship Id=\"" + id +
           "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/" + type + "\" Target=\"" +
           target + "\"/>";
}

// A word-processing document of a line of text and the run given, with the parts under
// word/ that its relationships name and the content types of their extensions.
std::string Docx(const std::string& run, const std::string& types, const std::string& relationships,
                 const std::vector<std::pair<std::string, std::string>>& parts)
{
    std::vector<std::pair<std::string, std::string>> entries = {
        {"[Content_Types].xml",
         std::string(kXmlHead) +
             "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default "
             "Extension=\"rels\" "
             "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
             "ContentType=\"application/xml\"/>" +
             types +
             "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
             "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>"},
        {"_rels/.rels",
         std::string(kXmlHead) +
             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
             "Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
             "Target=\"word/document.xml\"/></Relationships>"},
        {"word/_rels/document.xml.rels",
         std::string(kXmlHead) +
             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + relationships +
             "</Relationships>"},
    };
    for (const auto& [path, bytes] : parts)
        entries.emplace_back("word/" + path, bytes);
    entries.emplace_back("word/document.xml",
                         std::string(kXmlHead) +
                             "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                             "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
                             "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
                             "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                             "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\" "
                             "xmlns:v=\"urn:schemas-microsoft-com:vml\" "
                             "xmlns:o=\"urn:schemas-microsoft-com:office:office\"><w:body><w:p>"
                             "<w:r><w:t>Package</w:t></w:r></w:p><w:p>" +
                             run + "</w:p></w:body></w:document>");
    return Package(entries);
}

constexpr const char* kSvgType = "<Default Extension=\"svg\" ContentType=\"image/svg+xml\"/>";

// A word-processing document whose picture is an SVG of its own, which links the planted one.
std::string DocxWithSvg(const std::string& url)
{
    const std::string drawing =
        "<w:r><w:drawing><wp:inline><wp:extent cx=\"5760000\" cy=\"2880000\"/><wp:docPr id=\"1\" name=\"P\"/>"
        "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic>"
        "<pic:nvPicPr><pic:cNvPr id=\"1\" name=\"x.svg\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip "
        "r:embed=\"rId5\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" "
        "y=\"0\"/><a:ext cx=\"5760000\" cy=\"2880000\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>"
        "</pic:spPr></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>";
    return Docx(drawing, kSvgType, Relationship("rId5", "image", "media/x.svg"), {{"media/x.svg", SvgLinking(url)}});
}

// A word-processing document embedding another as Word does (by its program id), a white
// picture standing in for it: the office suite loads the embedded document and draws it
// afresh, and that one's SVG links the planted picture.
std::string DocxWithObject(const std::string& url)
{
    const std::string object =
        "<w:r><w:object w:dxaOrig=\"9070\" w:dyaOrig=\"4535\"><v:shape id=\"o\" "
        "style=\"width:453.5pt;height:226.75pt\" o:ole=\"\"><v:imagedata r:id=\"rId6\"/></v:shape><o:OLEObject "
        "Type=\"Embed\" ProgID=\"Word.Document.12\" ShapeID=\"o\" DrawAspect=\"Content\" ObjectID=\"_1\" "
        "r:id=\"rId7\"/></w:object></w:r>";
    return Docx(
        object,
        std::string(kSvgType) +
            "<Default Extension=\"docx\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document\"/>",
        Relationship("rId6", "image", "media/white.svg") + Relationship("rId7", "package", "embeddings/Document.docx"),
        {{"media/white.svg", WhiteSvg("")}, {"embeddings/Document.docx", DocxWithSvg(url)}});
}

enum class Shut { kJail, kFallback };

class OfficePackagesTest : public DocrenderFixture, public testing::WithParamInterface<Shut> {
protected:
    void SetUp() override
    {
        DocrenderFixture::SetUp();
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        m_savedCwd = cwd;
    }
    void TearDown() override
    {
        if (!m_savedCwd.empty()) {
            EXPECT_EQ(chdir(m_savedCwd.c_str()), 0);
        }
        DocrenderFixture::TearDown();
    }
    std::string m_savedCwd;
};

}  // namespace

TEST_P(OfficePackagesTest, PicturesLinkedInsidePackagesAreNeitherOpenedNorDrawn)
{
    const bool jail = GetParam() == Shut::kJail;
    if (!TracingRuns(jail))
        GTEST_SKIP() << "strace is missing, or bubblewrap cannot start here";
    CRasterprefs(kPrinter).SetResolution(RES_50);
    // The user's picture, all red, in the folder the client works in.
    const std::string planted = m_work + "/planted.png";
    ASSERT_TRUE(PlantRedPicture(planted, 200, 100));
    ASSERT_EQ(chdir(m_work.c_str()), 0);
    const std::string url = "file://" + planted;
    const std::string cwdUrl = "file:///proc/self/cwd/planted.png";
    UseTracedOffice(jail);
    const struct {
        const char* name;
        std::string bytes;
    } rows[] = {
        {"svg.doc", OdfWithSvg(url)},
        {"svg.xls", OdfWithSvg(url)},
        {"svg.docx", OdfWithSvg(url)},
        {"object.doc", OdfWithObject(url)},
        {"object.xls", OdfWithObject(url)},
        {"object.docx", OdfWithObject(url)},
        {"svg-cwd.doc", OdfWithSvg(cwdUrl)},
        {"svg-cwd.ppt", OdfWithSvg(cwdUrl)},
        {"object-cwd.doc", OdfWithObject(cwdUrl)},
        {"ooxml-svg.docx", DocxWithSvg(url)},
        {"ooxml-svg.doc", DocxWithSvg(url)},
        {"ooxml-svg-cwd.docx", DocxWithSvg(cwdUrl)},
        {"ooxml-object.docx", DocxWithObject(url)},
        {"ooxml-object.xls", DocxWithObject(url)},
        {"ooxml-object-cwd.doc", DocxWithObject(cwdUrl)},
    };
    for (const auto& row : rows)
        Put(row.name, row.bytes);
    doccorpus::OpenWatch watch(m_work, "planted.png");
    ASSERT_TRUE(watch.Watching());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Reached seen = ConvertWatched(row.name, watch, "planted.png");
        std::printf(
            "%-20s %-8s result %3d, %d pages, %5d red pixels; the planted picture: %d opens seen, %d traced "
            "(%d tried)\n",
            row.name, jail ? "jail" : "fallback", seen.result, seen.pages, seen.red, seen.opens, seen.opened,
            seen.tried);
        EXPECT_EQ(seen.result, DOCRENDER_OK);
        EXPECT_GT(seen.traced, 100) << "the trace saw the office program";
        EXPECT_EQ(seen.opens, 0) << "the planted picture was opened";
        EXPECT_EQ(seen.opened, 0) << "strace saw the planted picture opened";
        EXPECT_EQ(seen.red, 0) << "the planted picture is on the pages";
    }
}

INSTANTIATE_TEST_SUITE_P(Shut, OfficePackagesTest, testing::Values(Shut::kJail, Shut::kFallback),
                         [](const testing::TestParamInfo<Shut>& info) {
                             return info.param == Shut::kJail ? "Jail" : "Fallback";
                         });
