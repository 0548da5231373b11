// What the office suite is given in place of a document: web pages keep their text and lose
// every reference that would be loaded, web archives give their page with their own
// pictures, XML shows its text, RTF keeps its field results without the instructions, and
// documents that need a password are known by their bytes.

#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "docconv/DocumentKind.h"
#include "docconv/OfficeInput.h"
#include "docconv/tests/ConvertCorpus.h"
#include "docconv/tests/ProtectedDocs.h"

using qv::doc::PageLimits;
using qv::doc::PageResult;
using qv::doc::SafeHtml;

namespace {

// The peak of this process's resident memory, in bytes, since the last ResetPeakMemory.
long PeakMemory()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    long kb = 0;
    while (status >> key) {
        if (key == "VmHWM:") {
            status >> kb;
            break;
        }
        status.ignore(1 << 16, '\n');
    }
    return kb * 1024;
}

bool ResetPeakMemory()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return static_cast<bool>(clear.flush());
}

// The processor time this thread spends on `work`, the least of three runs: what other
// processes on a busy machine take does not count, nor does a slower processor change
// how it grows with the input.
double ThreadSecondsFor(const std::function<void()>& work)
{
    double least = 0;
    for (int run = 0; run < 3; ++run) {
        timespec begin{}, end{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &begin);
        work();
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
        const double seconds =
            static_cast<double>(end.tv_sec - begin.tv_sec) + static_cast<double>(end.tv_nsec - begin.tv_nsec) / 1e9;
        least = run == 0 ? seconds : std::min(least, seconds);
    }
    return least;
}

// The source page of an XML text without limits; empty when none is made.
std::string XmlPage(std::string_view xml)
{
    std::string page;
    qv::doc::XmlSourcePage(xml, {}, &page);
    return page;
}

}  // namespace

TEST(OfficeInput, WebPagesLoseWhatWouldBeLoadedAndKeepTheirText)
{
    const struct {
        const char* html;
        const char* kept;  // in the page made of it
    } rows[] = {
        {"<img src=\"file:///home/u/key.png\" alt=\"k\">", "<img alt=\"k\">"},
        {"<IMG SRC=http://10.0.0.1/b.gif>", "<img>"},
        {"<img src='  data:image/png;base64,AAAA'>", "<img src=\"  data:image/png;base64,AAAA\">"},
        {"<img src=\"data:image/svg+xml,<svg/>\">", "<img>"},
        {"<body background=\"file:///x.png\" bgcolor=\"red\">", "<body bgcolor=\"red\">"},
        {"<link rel=stylesheet href=\"http://x/a.css\"><p>t</p>", "<p>t</p>"},
        {"<base href=\"file:///\"><p>t</p>", "<p>t</p>"},
        {"<meta http-equiv=\"refresh\" content=\"0;url=http://x/\"><p>t</p>", "<p>t</p>"},
        {"<meta charset=\"utf-8\"><p>t</p>", "charset=utf-8\">\n<p>t</p>"},
        {"<iframe src=\"file:///etc/passwd\">fallback</iframe>", "fallback"},
        {"<object data=\"http://x/o\"><embed src=\"a.swf\">text</object>", "text"},
        {"<script src=\"http://x/s.js\">alert(1)</script>after", "after"},
        {"<style>@import url(http://x/a.css);</style>after", "after"},
        {"<style>h1 { color: red }</style>", "<style>h1 { color: red }</style>"},
        {"<style>p{}<link rel=stylesheet href=\"file:///etc/x.css\"></style>after", "after"},
        {"<h1 style=\"background:u\\72l(http://x)\">H</h1>", "<h1>H</h1>"},
        {"<h1 style=\"color: red\" onclick=\"x()\">H</h1>", "<h1 style=\"color: red\">H</h1>"},
        {"<a href=\"http://example.invalid/\">link</a>", "<a>link</a>"},
        {"<a href=\"#top\" title=\"Top: &amp; more\">up</a>", "<a href=\"#top\" title=\"Top: &amp; more\">up</a>"},
        {"<td title=\"&#102;ile:///k.png\" style=\"&#117;rl(x)\" class=\"c\">x</td>", "<td class=\"c\">x</td>"},
        {"<svg><image href=\"file:///k.png\"/></svg>", ""},
        {"<!-- <img src=\"file:///k.png\"> -->text", "text"},
        {"<!DOCTYPE html><img src=x>", "<!DOCTYPE html><img>"},
        {"a < b and <p", "a &lt; b and &lt;p"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.html);
        const std::string page = SafeHtml(row.html);
        EXPECT_NE(page.find(row.kept), std::string::npos) << page;
        EXPECT_EQ(page.find("file:"), std::string::npos) << page;
        EXPECT_EQ(page.find("http://x"), std::string::npos) << page;
    }
}

TEST(OfficeInput, WebArchivesGiveTheirPageWithTheirOwnPictures)
{
    std::string page;
    ASSERT_EQ(qv::doc::MhtPage(doccorpus::MhtPage(), {}, &page), qv::doc::PageResult::kMade);
    EXPECT_NE(page.find("<h1>Agenda 议程</h1>"), std::string::npos) << page;
    EXPECT_NE(page.find("charset=utf-8"), std::string::npos) << page;
    EXPECT_EQ(page.find("Content-Type: multipart"), std::string::npos) << page;

    const std::string withPicture =
        "Content-Type: multipart/related; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/html\r\n\r\n"
        "<p><img src=\"cid:one\"><img src=\"pic.gif\"><img src=\"file:///k.png\"></p>\r\n"
        "--b\r\nContent-Type: image/gif\r\nContent-ID: <one>\r\nContent-Transfer-Encoding: base64\r\n\r\n"
        "R0lGODlh\r\n--b\r\nContent-Type: image/gif\r\nContent-Location: pic.gif\r\n\r\nGIF89a\r\n--b--\r\n";
    ASSERT_EQ(qv::doc::MhtPage(withPicture, {}, &page), qv::doc::PageResult::kMade);
    EXPECT_NE(page.find("<img src=\"data:image/gif;base64,R0lGODlh\">"), std::string::npos) << page;
    EXPECT_NE(page.find("<img src=\"data:image/gif;base64,R0lGODlh\"><img src=\"data:image/gif;base64,R0lGODlh\">"),
              std::string::npos)
        << page;
    EXPECT_EQ(page.find("file:"), std::string::npos) << page;
    EXPECT_EQ(qv::doc::MhtPage("Content-Type: multipart/related; boundary=\"b\"\r\n\r\nno parts", {}, &page),
              qv::doc::PageResult::kNoPage);
}

// A 1.4 MB archive whose 1 MB picture the page shows 400 times once became a page of
// 559 MB (695 MB at the peak): now it is refused at its bound, the memory it takes on the
// way stays small, and an archive that names a small picture as often is made whole.
TEST(OfficeInput, AnArchiveNamingOnePictureOftenStaysWithinItsBound)
{
    const std::string archive = doccorpus::ArchiveNamingOnePicture(400, 1 << 20);
    const PageLimits limits{qv::doc::MaxPageBytes(archive.size()), nullptr};
    EXPECT_LT(limits.maxBytes, archive.size() * 5);
    std::string page = "untouched";
    ASSERT_TRUE(ResetPeakMemory());
    const long before = PeakMemory();
    EXPECT_EQ(qv::doc::MhtPage(archive, limits, &page), PageResult::kTooLarge);
    const long growth = PeakMemory() - before;
    std::printf("400 references to a 1 MB picture: peak memory grew by %.1f MB\n", growth / 1048576.0);
    EXPECT_LT(growth, 64L << 20);
    EXPECT_EQ(page, "untouched");

    const std::string small = doccorpus::ArchiveNamingOnePicture(400, 1024);
    ASSERT_EQ(qv::doc::MhtPage(small, {qv::doc::MaxPageBytes(small.size()), nullptr}, &page), PageResult::kMade);
    std::size_t pictures = 0;
    for (std::size_t at = page.find("<img src=\"data:image/png;base64,"); at != std::string::npos;
         at = page.find("<img src=\"data:image/png;base64,", at + 1))
        ++pictures;
    EXPECT_EQ(pictures, 400u);
    EXPECT_NE(page.find("<h1>Pictures</h1>"), std::string::npos);

    // Archives of a million tiny parts, or of a million headers, take no memory per part or
    // header.
    std::string parts = "Content-Type: multipart/related; boundary=b\r\n\r\n";
    std::string headers = "Content-Type: text/html\r\n";
    for (int i = 0; i < 1000000; ++i) {
        parts += "--b\r\nX:\r\n\r\n";
        headers += "h" + std::to_string(i) + ":\r\n";
    }
    parts += "--b\r\nContent-Type: text/html\r\n\r\n<p>x</p>\r\n--b--\r\n";
    headers += "\r\n<p>x</p>";
    for (const std::string* archive : {&parts, &headers}) {
        ASSERT_TRUE(ResetPeakMemory());
        const long start = PeakMemory();
        EXPECT_EQ(qv::doc::MhtPage(*archive, {qv::doc::MaxPageBytes(archive->size()), nullptr}, &page),
                  PageResult::kMade);
        EXPECT_EQ(page, SafeHtml("") + "<p>x</p>");
        EXPECT_LT(PeakMemory() - start, 64L << 20);
    }
}

// Pages that once took time in the square of their size: 200 KB of tags that never close
// took over 300 s. Now a page four times as long takes about four times as long to clean
// (sixteen times, were it the square), and the text of an unclosed tag stays text.
TEST(OfficeInput, HostilePagesAreCleanedInLinearTime)
{
    const auto repeated = [](std::string head, const char* unit, std::size_t bytes) {
        while (head.size() < bytes)
            head += unit;
        return head;
    };
    const struct {
        const char* name;
        std::function<std::string(std::size_t)> html;
    } rows[] = {
        {"unclosed tags", [](std::size_t bytes) { return doccorpus::UnclosedTags(bytes); }},
        {"unclosed quotes", [&](std::size_t bytes) { return repeated("<p>", "<a b=\"x", bytes); }},
        {"one tag of many attributes", [&](std::size_t bytes) { return repeated("<p", " b", bytes) + ">"; }},
        {"unclosed declarations", [&](std::size_t bytes) { return repeated("", "<!x<?y<!--", bytes); }},
        {"open scripts", [&](std::size_t bytes) { return repeated("", "<script><style>", bytes); }},
    };
    constexpr std::size_t kShort = 50 * 1024, kLong = 4 * kShort;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        double seconds[2] = {};
        for (int i = 0; i < 2; ++i) {
            const std::string html = row.html(i == 0 ? kShort : kLong);
            std::string page;
            PageResult made = PageResult::kNoPage;
            seconds[i] = ThreadSecondsFor([&] { made = SafeHtml(html, {}, &page); });
            EXPECT_EQ(made, PageResult::kMade);
        }
        std::printf("%s: %zu KB %.4f s, %zu KB %.4f s\n", row.name, kShort / 1024, seconds[0], kLong / 1024,
                    seconds[1]);
        // Twice the linear growth, and 10 ms for pages cleaned too fast to time well.
        EXPECT_LT(seconds[1], 8 * seconds[0] + 0.01);
    }
    const std::string tags = doccorpus::UnclosedTags(50 * 1024);
    std::string page;
    ASSERT_EQ(SafeHtml(tags, {}, &page), PageResult::kMade);
    const std::string declaration = SafeHtml("");
    EXPECT_TRUE(page.starts_with(declaration + "<html><body>&lt;a b &lt;a b ")) << page.substr(0, 100);
    EXPECT_EQ(page.find('<', declaration.size() + 12), std::string::npos);
}

// A set cancel flag stops the cleaning, and a page past its bound is refused: in neither
// case is a page given.
TEST(OfficeInput, CleaningStopsAtTheCancelFlagAndTheBound)
{
    std::atomic<bool> cancel{true};
    const std::string archive = doccorpus::ArchiveNamingOnePicture(3, 1024);
    std::string page = "untouched";
    EXPECT_EQ(SafeHtml(doccorpus::UnclosedTags(1024), {qv::doc::MaxPageBytes(1024), &cancel}, &page),
              PageResult::kCancelled);
    EXPECT_EQ(qv::doc::MhtPage(archive, {qv::doc::MaxPageBytes(archive.size()), &cancel}, &page),
              PageResult::kCancelled);
    cancel = false;
    const std::size_t declared = SafeHtml("").size();
    EXPECT_EQ(SafeHtml("<p>" + std::string(100, '&') + "</p>", {declared + 106, &cancel}, &page),
              PageResult::kTooLarge);
    EXPECT_EQ(qv::doc::MhtPage(archive, {1000, &cancel}, &page), PageResult::kTooLarge);
    EXPECT_EQ(page, "untouched");
    EXPECT_EQ(SafeHtml("<p>" + std::string(100, '&') + "</p>", {declared + 107, &cancel}, &page), PageResult::kMade);

    // A boundary longer than MIME allows makes no archive.
    const std::string longBoundary(71, 'b');
    EXPECT_EQ(qv::doc::MhtPage("Content-Type: multipart/related; boundary=\"" + longBoundary + "\"\r\n\r\n--" +
                                   longBoundary + "\r\nContent-Type: text/html\r\n\r\n<p>x</p>\r\n",
                               {}, &page),
              PageResult::kNoPage);
}

TEST(OfficeInput, XmlShowsItsTextAndRtfKeepsFieldResultsOnly)
{
    // Shown in UTF-8, read from the encoding it declares; one that cannot be read gives no page.
    const std::string xml = XmlPage("<?xml version=\"1.0\" encoding=\"GBK\"?><a href=\"x\">&amp;\xD2\xE9\xB3\xCC</a>");
    EXPECT_NE(xml.find("charset=utf-8"), std::string::npos) << xml;
    EXPECT_NE(xml.find("&lt;a href=&quot;x&quot;&gt;&amp;amp;议程&lt;/a&gt;"), std::string::npos) << xml;
    std::string page;
    EXPECT_EQ(qv::doc::XmlSourcePage("<?xml version=\"1.0\" encoding=\"x-no-such\"?><a/>", {}, &page),
              PageResult::kUnknownCharset);

    const struct {
        const char* rtf;
        const char* made;  // null: refused
    } rows[] = {
        {"{\\rtf1 A {\\field{\\*\\fldinst INCLUDEPICTURE \"file:///k.png\"}{\\fldrslt shown}} B}",
         "{\\rtf1 A {\\field{\\fldrslt shown}} B}"},
        {"{\\rtf1 {\\field{\\fldinst {INCLUDETEXT} {\"c:\\\\\\\\x.doc\"}}{\\fldrslt r}}}",
         "{\\rtf1 {\\field{\\fldrslt r}}}"},
        {"{\\rtf1 {\\field{\\*\\fldinst\\bin2 }}INCLUDEPICTURE}{\\fldrslt r}}}", "{\\rtf1 {\\field{\\fldrslt r}}}"},
        // Behind a control symbol an instruction still takes its group; \fldinstx is another word.
        {"{\\rtf1 {\\b \\{\\fldinst\\}} {\\fldinstx y}}", "{\\rtf1  {\\fldinstx y}}"},
        {"{\\rtf1 {\\field{\\*\\b\\FLDINST INCLUDEPICTURE \"x\"}{\\fldrslt r}}}", "{\\rtf1 {\\field{\\fldrslt r}}}"},
        {"{\\rtf1 {\\*\\fldinst cut off", "{\\rtf1 "},
        // \binN skips N raw bytes, N read as the office suite reads it (leading zeros and all) ...
        {"{\\rtf1 {\\*\\x\\bin00000000003 }}}}{\\field{\\*\\fldinst INCLUDEPICTURE \"x\"}{\\fldrslt r}}}",
         "{\\rtf1 {\\*\\x\\bin00000000003 }}}}{\\field{\\fldrslt r}}}"},
        // ... up to the largest 32-bit number, which takes the rest for the reader too ...
        {"{\\rtf1 \\bin2147483647 {\\field{\\*\\fldinst INCLUDEPICTURE \"x\"}}}",
         "{\\rtf1 \\bin2147483647 {\\field{\\*\\fldinst INCLUDEPICTURE \"x\"}}}"},
        {"{\\rtf1 \\u-3913? \\fs2147483647 x}", "{\\rtf1 \\u-3913? \\fs2147483647 x}"},
        // ... and a number the suite reads as 0 past 32 bits, or a \bin of no bytes, which
        // readers read differently, refuses the text: no field hides behind one.
        {"{\\rtf1\\ansi Before\\par {\\*\\x\\bin99999999999 }{\\field{\\*\\fldinst INCLUDEPICTURE "
         "\"/path/secret.png\" \\\\d}{\\fldrslt x}}\\par After\\par}",
         nullptr},
        {"{\\rtf1 {\\*\\x\\bin2147483648 }{\\field{\\*\\fldinst X}}}", nullptr},
        {"{\\rtf1 {\\*\\x\\bin4294967298 }{\\field{\\*\\fldinst X}}}", nullptr},
        {"{\\rtf1 \\bin-9 X{\\*\\fldinst INCLUDEPICTURE \"x\"}{\\fldrslt r}}", nullptr},
        {"{\\rtf1 \\bin0 \\{\\*\\fldinst INCLUDEPICTURE \"x\"}}", nullptr},
        {"{\\rtf1 {\\field{\\*\\bin \\fldinst INCLUDEPICTURE \"x\"}}}", nullptr},
        {"{\\rtf1 \\bin- x}", nullptr},
        {"{\\rtf1 \\fs99999999999 x}", nullptr},
        {"{\\rtf1 {\\field{\\*\\fldinst X\\bin-1 }}}", nullptr},
    };
    for (const auto& row : rows) {
        const std::optional<std::string> made = qv::doc::RtfWithoutFieldInstructions(row.rtf);
        if (row.made)
            EXPECT_EQ(made, row.made) << row.rtf;
        else
            EXPECT_FALSE(made) << row.rtf << " made " << *made;
    }
}

// XML's source page keeps the bound and the cancel of the web pages: every quote is six
// bytes of the page.
TEST(OfficeInput, XmlSourcePagesStopAtTheBoundAndTheCancelFlag)
{
    const std::string quotes(4 << 20, '"');
    std::string page;
    const std::size_t bound = qv::doc::MaxPageBytes(quotes.size());
    EXPECT_EQ(qv::doc::XmlSourcePage(quotes, {bound, nullptr}, &page), PageResult::kTooLarge);
    EXPECT_TRUE(page.empty());
    std::printf("4 MiB of quotes: page bound %zu bytes, the page unbounded %zu bytes\n", bound, XmlPage(quotes).size());
    std::atomic<bool> cancel{true};
    EXPECT_EQ(qv::doc::XmlSourcePage("<a/>", {bound, &cancel}, &page), PageResult::kCancelled);
    EXPECT_EQ(qv::doc::XmlSourcePage(std::string(1 << 20, 'x'), {bound, nullptr}, &page), PageResult::kMade);
    EXPECT_LE(page.size(), bound);
}

TEST(OfficeInput, DocumentsThatNeedAPasswordAreKnownByTheirBytes)
{
    std::string encryptedOoxml("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    encryptedOoxml += std::string(512, '\0');
    for (char c : std::string("EncryptedPackage")) {
        encryptedOoxml += c;
        encryptedOoxml += '\0';
    }
    const struct {
        const char* name;
        std::string bytes;
        bool needs;
    } rows[] = {
        {"locked odt", doccorpus::ProtectedOdt("geheim"), true},
        {"open odt", doccorpus::ProtectedOdt(""), false},
        {"locked pdf", doccorpus::ProtectedPdf(1, "geheim"), true},
        {"plain pdf", doccorpus::PdfOfPages(1), false},
        {"encrypted docx", encryptedOoxml, true},
        {"old binary document", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, 'x'), false},
        {"zip cut short", doccorpus::ProtectedOdt("geheim").substr(0, 200), false},
        {"text", "{\\rtf1 hello}", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(qv::doc::NeedsPassword(row.bytes), row.needs) << row.name;
}

namespace {

// Whether any tag of the page (from a '<' to the next '>') names the planted file.
bool TagNames(const std::string& page, const std::string& name)
{
    for (std::size_t lt = page.find('<'); lt != std::string::npos; lt = page.find('<', lt + 1)) {
        const std::size_t gt = page.find('>', lt);
        if (page.substr(lt, gt == std::string::npos ? std::string::npos : gt - lt).find(name) != std::string::npos)
            return true;
    }
    return false;
}

std::string AsArchive(const std::string& html, const std::string& charset = "utf-8")
{
    return "Content-Type: multipart/related; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/html; charset=" + charset +
           "\r\n\r\n" + html + "\r\n--b--\r\n";
}

// Bytes other readers take as a separator, or that a name cannot hold: every byte up to
// the space, DEL, '/', and the Unicode spaces.
std::vector<std::string> Separators()
{
    std::vector<std::string> separators;
    for (int c = 0; c <= 0x20; ++c)
        separators.emplace_back(1, static_cast<char>(c));
    separators.insert(separators.end(), {"\x7F", "/", "\xC2\xA0", "\xC2\x85", "\xE1\x9A\x80", "\xE2\x80\x80",
                                         "\xE2\x80\x8A", "\xE2\x80\x8B", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF",
                                         "\xE2\x81\x9F", "\xE3\x80\x80", "\xEF\xBB\xBF"});
    return separators;
}

}  // namespace

// Every separator, before, inside or after the name of an attribute that loads something,
// and a stray '=': no tag the cleaner writes still names the file, in a page, in a web
// archive, or in XML shown as its source.
TEST(OfficeInput, NoSeparatorCarriesAReferenceThroughTheCleaner)
{
    const char* const tags[] = {"body", "table", "td", "img", "input type=image", "object", "video"};
    const char* const names[] = {"background", "src", "href", "data", "poster", "srcset", "style"};
    const std::string secret = "secret.png";
    int pages = 0, leaks = 0;
    for (const std::string& sep : Separators()) {
        for (const char* tag : tags) {
            for (const char* name : names) {
                const std::string value = std::string(name) == "style" ? "background:url(file:///tmp/" + secret + ")"
                                                                       : "file:///tmp/" + secret;
                const std::string n(name);
                const std::string t(tag);
                // After the tag name, after a harmless attribute, inside the name, before
                // its '=', after a stray '=', and the value unquoted after the separator.
                const std::string forms[] = {
                    "<" + t + sep + n + "=\"" + value + "\">",
                    "<" + t + " x" + sep + n + "=\"" + value + "\">",
                    "<" + t + " " + n.substr(0, 2) + sep + n.substr(2) + "=\"" + value + "\">",
                    "<" + t + " " + n + sep + "=\"" + value + "\">",
                    "<" + t + " x" + sep + "= " + n + "='" + value + "'>",
                    "<" + t + " alt/='" + sep + n + "=" + value + "'>",
                    "<" + t + " x=a" + sep + n + "=" + value + ">",
                };
                for (const std::string& form : forms) {
                    const std::string html = "<html><body>" + form + "<p>t</p></body></html>";
                    std::string archived;
                    ASSERT_EQ(qv::doc::MhtPage(AsArchive(html), {}, &archived), PageResult::kMade);
                    const std::string made[] = {SafeHtml(html), archived, XmlPage(html)};
                    for (const std::string& page : made) {
                        ++pages;
                        if (TagNames(page, secret)) {
                            ++leaks;
                            ADD_FAILURE() << "kept: " << page;
                        }
                    }
                }
            }
        }
    }
    std::printf("separator table: %d of %d pages keep a reference\n", leaks, pages);
}

// What a tokenizer reads differently from a byte-wise look: a charset that is no ASCII, a
// refresh that names a charset, a later srcset candidate, a field instruction behind
// another control word.
TEST(OfficeInput, ReferencesOnlyAReaderSeesAreGoneToo)
{
    const std::string utf7Tag = "+ADw-img src+AD0AIg-file:///tmp/secret.png+ACIAPg-";
    const struct {
        const char* name;
        std::string page;
    } rows[] = {
        {"meta utf-7", SafeHtml("<meta charset=\"utf-7\"><p>" + utf7Tag + "</p>")},
        {"http-equiv utf-7",
         SafeHtml("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-7\"><p>" + utf7Tag + "</p>")},
        {"refresh naming a charset",
         SafeHtml("<meta http-equiv=\"refresh\" content=\"0; url=file:///tmp/secret.png?charset=utf-8\"><p>t</p>")},
        {"srcset", SafeHtml("<img srcset=\"#a 1x, file:///tmp/secret.png 2x\">")},
        {"archive in utf-7",
         [&] {
             std::string page;
             qv::doc::MhtPage(AsArchive("<p>" + utf7Tag + "</p>", "utf-7"), {}, &page);
             return page;
         }()},
        {"xml in utf-7", XmlPage("<?xml version=\"1.0\" encoding=\"UTF-7\"?><a>" + utf7Tag + "</a>")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(TagNames(row.page, "secret.png")) << row.page;
        EXPECT_EQ(row.page.find("+ADw-"), std::string::npos) << "text left for a UTF-7 reader: " << row.page;
        EXPECT_EQ(row.page.find("refresh"), std::string::npos) << row.page;
        // One declaration, of the charset the page is in.
        const std::size_t charset = row.page.find("charset=");
        EXPECT_EQ(row.page.substr(charset, 13), "charset=utf-8") << row.page;
        EXPECT_EQ(row.page.find("charset=", charset + 1), std::string::npos) << row.page;
    }
    const std::string rtf =
        qv::doc::RtfWithoutFieldInstructions(
            "{\\rtf1 {\\field{\\*\\b\\fldinst INCLUDEPICTURE \"file:///tmp/secret.png\"}{\\fldrslt r}}}")
            .value_or("");
    EXPECT_EQ(rtf, "{\\rtf1 {\\field{\\fldrslt r}}}");
}

// A page that declares no charset is read as UTF-8 when it is that, as GBK (the suite's
// code page) when it reads as Chinese, else in the charset ICU's detector finds; it was
// read as Windows-1252 whatever it was.
TEST(OfficeInput, PagesWithoutACharsetAreReadAsTheyRead)
{
    const struct {
        const char* name;
        std::string html;
        const char* text;
    } rows[] = {
        {"UTF-8", "<p>Agenda 议程 café</p>", "Agenda 议程 café"},
        {"GBK, short", "<h1>Agenda \xD2\xE9\xB3\xCC</h1>", "Agenda 议程"},
        {"GBK with a symbol and a rare character", "<p>\xA1\xB0\xBB\xE1\xD2\xE9\xA1\xB1\x81\x40</p>", "“会议”丂"},
        {"Windows-1252",
         "<p>Caf\xE9 cr\xE8me br\xFBl\xE9"
         "e, na\xEFve fa\xE7"
         "ade. \x93quoted\x94</p>",
         "Café crème brûlée, naïve façade. “quoted”"},
        {"Latin-1",
         "<p>Gr\xFC\xDF"
         "e aus M\xFCnchen</p>",
         "Grüße aus München"},
        {"Big5",
         "<p>\xa5\xbb\xa6\xb8\xb7\x7c\xc4\xb3\xb0\x51\xbd\xd7\xa4\x46\xb6\xb5\xa5\xd8\xb6\x69\xab\xd7\xa1\x42"
         "\xb9\x77\xba\xe2\xa6\x77\xb1\xc6\xa5\x48\xa4\xce\xa4\x55\xa4\x40\xb6\xa5\xac\x71\xaa\xba\xa4\x75"
         "\xa7\x40\xad\x70\xb9\xba\xa1\x43</p>",
         "本次會議討論了項目進度、預算安排以及下一階段的工作計劃。"},
    };
    for (const auto& row : rows) {
        const std::string page = SafeHtml(row.html);
        EXPECT_NE(page.find(row.text), std::string::npos) << row.name << ": " << page;
    }
    // A declared charset still holds over what the bytes look like.
    EXPECT_NE(SafeHtml("<meta charset=\"iso-8859-1\"><p>\xD2\xE9\xB3\xCC</p>").find("Òé³Ì"), std::string::npos);
}

// The kind of a document is told by its first bytes, as the office suite's type detection
// tells it, whatever blanks, byte-order marks or encodings stand before them.
TEST(DocumentKind, FirstBytesTellTheKind)
{
    using qv::doc::DocumentKind;
    const auto utf16 = [](std::string_view ascii, bool big) {
        std::string out = big ? "\xFE\xFF" : "\xFF\xFE";
        for (char c : ascii)
            out += big ? std::string{'\0', c} : std::string{c, '\0'};
        return out;
    };
    std::string emf(44, '\0');
    emf[0] = 1;
    emf.replace(40, 4, " EMF");
    const struct {
        const char* name;
        std::string head;
        DocumentKind kind;
    } rows[] = {
        {"rtf", "{\\rtf1\\ansi x}", DocumentKind::kRtf},
        {"rtf after a mark and blanks", "\xEF\xBB\xBF \r\n{\\rtf1 x}", DocumentKind::kRtf},
        {"rtf of another reader", "{\\urtf1 x}", DocumentKind::kRtf},
        {"json", "{\"a\": 1}", DocumentKind::kText},
        {"html", "<!DOCTYPE html><p>x", DocumentKind::kHtml},
        {"html element first", "\n<table><tr><td>x", DocumentKind::kHtml},
        {"xhtml", "<?xml version=\"1.0\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\">", DocumentKind::kHtml},
        {"svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"><image href=\"file:///k\"/></svg>", DocumentKind::kXml},
        {"svg after a comment", "<!-- drawn --><svg/>", DocumentKind::kXml},
        {"svg with a doctype", "<?xml version=\"1.0\"?><!DOCTYPE svg><svg/>", DocumentKind::kXml},
        {"svg in UTF-16", utf16("<svg/>", false), DocumentKind::kXml},
        {"svg in UTF-16 big-endian", utf16(" <svg/>", true), DocumentKind::kXml},
        {"svg in UTF-16 without a mark", std::string("<\0s\0v\0g\0/\0>\0", 12), DocumentKind::kXml},
        {"xml in UTF-32", std::string("<\0\0\0?\0\0\0x\0\0\0", 12), DocumentKind::kXml},
        {"xml in EBCDIC", "\x4C\x6F\xA7\x94\x93", DocumentKind::kXml},
        {"flat opendocument", "<?xml version=\"1.0\"?><office:document office:mimetype=\"x\">", DocumentKind::kXml},
        {"rtf in UTF-16 is none", utf16("{\\rtf1 x}", false), DocumentKind::kText},
        {"compound file", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1<html>", DocumentKind::kOle2},
        {"zip", "PK\x03\x04<svg/>", DocumentKind::kZip},
        {"pdf", "%PDF-1.4\n", DocumentKind::kPdf},
        {"pdf after junk", "junk line\n%PDF-1.7\n", DocumentKind::kPdf},
        {"png", "\x89PNG\r\n\x1A\n", DocumentKind::kPicture},
        {"jpeg", "\xFF\xD8\xFF\xE0", DocumentKind::kPicture},
        {"bitmap", std::string("BM\0\0\0\0\0\0\0\0\0\0\0\0\x28\0\0\0", 18), DocumentKind::kPicture},
        {"text that starts BM", "BMW notes\n", DocumentKind::kText},
        {"placeable wmf", "\xD7\xCD\xC6\x9A", DocumentKind::kMetafile},
        {"emf", emf, DocumentKind::kMetafile},
        {"text", "Notes <img src=\"file:///k\">\n", DocumentKind::kText},
        {"gbk text", "\xD2\xE9\xB3\xCC\r\n", DocumentKind::kText},
        {"empty", "", DocumentKind::kText},
        {"binary", std::string("\x01\x02\x03x", 4), DocumentKind::kOther},
        {"wordperfect", "\xFFWPC\x10\0\0\0", DocumentKind::kOther},
    };
    for (const auto& row : rows)
        EXPECT_EQ(qv::doc::KindOf(row.head), row.kind) << row.name;
}
