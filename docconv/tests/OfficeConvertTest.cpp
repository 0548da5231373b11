// The office drivers with the real office suite: one conversion per document kind, all in
// one test so the suite starts the office program few times. Each kind gives its pages
// at the printer's resolution; a document the suite cannot read or that needs a password
// gives the source error; no office process outlives its conversion.

#include <gtest/gtest.h>

#include <filesystem>

#include "docconv/tests/ConvertCorpus.h"
#include "docconv/tests/DocrenderFixture.h"
#include "docconv/tests/ProtectedDocs.h"
#include "docconv/tests/TestPictures.h"
#include "printprefs/Rasterprefs.h"

namespace fs = std::filesystem;

namespace {

class OfficeConvertTest : public DocrenderFixture {};

}  // namespace

TEST_F(OfficeConvertTest, EachDocumentKindBecomesItsPages)
{
    CRasterprefs prefs(kPrinter);
    prefs.SetResolution(RES_50);
    struct Row {
        const char* name;
        std::string bytes;
        int pages;
        int minWidth;  // pixels at 50 dpi
    };
    const Row rows[] = {
        {"report.rtf", doccorpus::TwoPageRtf(), 2, 150},
        {"sales.xlsx", doccorpus::ThreeSheetSpreadsheet(), 3, 20},
        {"talk.pptx", doccorpus::ThreeSlidePresentation(), 3, 300},
        {"agenda.html", doccorpus::HtmlPage(), 1, 150},
        {"plan.dxf", doccorpus::DxfDrawing(), 1, 20},
        // The container of the protected text below, in the clear.
        {"open.docx", doccorpus::ProtectedOdt(""), 1, 150},
    };
    const std::string profile = m_agent.Engine()->ProfileDir();
    for (const Row& row : rows) {
        const std::string target = m_work + "/" + row.name + ".jpg";
        ASSERT_EQ(m_agent.ConvertDoc(Put(row.name, row.bytes).c_str(), target.c_str()), DOCRENDER_OK) << row.name;
        const int pages = m_agent.Engine()->LastPageCount();
        EXPECT_EQ(pages, row.pages) << row.name;
        for (int i = 1; i <= pages; ++i) {
            doccorpus::JpegInfo page;
            ASSERT_TRUE(doccorpus::ReadJpeg(CDocrenderEngine::PagePath(target, i), &page)) << row.name << " " << i;
            EXPECT_GE(page.width, row.minWidth) << row.name;
            EXPECT_LT(page.width, 1200) << row.name << ": 50 dpi, not the office suite's default";
        }
        EXPECT_FALSE(fs::exists(CDocrenderEngine::PagePath(target, pages + 1))) << row.name;
        EXPECT_FALSE(ProcessRunsWith(profile)) << row.name << ": the office program ended with its job";
    }
    // The RTF page is US Letter at 50 dpi: 612 x 792 points.
    doccorpus::JpegInfo letter;
    ASSERT_TRUE(doccorpus::ReadJpeg(m_work + "/report.rtf.jpg", &letter));
    EXPECT_NEAR(letter.width, 425, 1);
    EXPECT_NEAR(letter.height, 550, 1);

    // Bytes the drawing import cannot read.
    std::string noise(3000, '\0');
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<char>((i * 7919) % 251);
    EXPECT_EQ(m_agent.ConvertDoc(Put("noise.dxf", noise).c_str(), (m_work + "/noise.jpg").c_str()),
              DOCRENDER_ERR_SOURCE);
    EXPECT_FALSE(fs::exists(m_work + "/noise.jpg"));

    // A binary AutoCAD drawing (the header of release 2018 and later): the office suite here
    // has no import for it, so it is a kind that is not supported, told before any run.
    std::string dwg = "AC1032";
    dwg += std::string("\0\0\0\0\0\x1f\x04\x01\0\0\0", 12);
    dwg += noise;
    EXPECT_EQ(m_agent.ConvertDoc(Put("plan.dwg", dwg).c_str(), (m_work + "/dwg.jpg").c_str()),
              DOCRENDER_ERR_UNSUPPORTED);
    EXPECT_FALSE(fs::exists(m_work + "/dwg.jpg"));

    // A password-protected text (the clear one above is the same file unlocked): refused
    // with the password error, not waited out to the deadline (that would be -3).
    EXPECT_EQ(m_agent.ConvertDoc(Put("locked.docx", doccorpus::ProtectedOdt("geheim")).c_str(),
                                 (m_work + "/locked.jpg").c_str()),
              DOCRENDER_ERR_PASSWORD);
    EXPECT_FALSE(fs::exists(m_work + "/locked.jpg"));
    for (const std::string& name : Files())
        EXPECT_FALSE(name.starts_with(".docrender")) << name;
    EXPECT_FALSE(ProcessRunsWith(profile));
}
