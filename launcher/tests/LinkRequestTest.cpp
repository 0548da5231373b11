// Meeting links as a web page may hand them over: good ones, every field at its limit and
// one over, and hostile values, each refused with its reason.

#include <gtest/gtest.h>

#include <string>

#include "launcher/LinkRequest.h"
#include "launcher/QVLoad.h"

namespace {

// One table row: the link as given, the reason id expected when it is refused, and for an accepted
// link the fields ParseLink must produce. Server, room, user and app follow why in that order, so
// port can be left out and stays 0.
struct LinkCase {
    const char* name;
    std::string link;
    const char* why;  // nullptr: accepted
    std::string server, room, user, app;
    int port = 0;
};

// Googletest prints a parameter through this overload, so a failing row is shown by its name
// rather than as the raw bytes of the struct.
void PrintTo(const LinkCase& c, std::ostream* os)
{
    *os << c.name;
}

// 251 letters plus ".com" make a 255-character host, the longest server accepted; the "x" prefix
// in ServerOneOver makes 256.
const std::string kHost255 = std::string(251, 'h') + ".com";
// 63 bytes is the longest user name accepted; UserOneOver prepends one letter to make 64.
const std::string kUser63 = std::string(63, 'u');
// 21 Chinese characters: 63 bytes of UTF-8.
std::string Repeated(const std::string& text, int times)
{
    // Concatenates text the given number of times; zero or a negative count gives an empty string.
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}
const std::string kZhang21 = Repeated("张", 21);
// The same 21 characters percent-encoded, nine link characters each, which the parser must decode
// back to kZhang21.
const std::string kZhang21Encoded = Repeated("%E5%BC%A0", 21);
// 1,024 characters: a full user name and empty fields up to the limit.
const std::string kLongLink = "quvelan://h/1?user=" + kUser63 + std::string(qvlink::kMaxLink - 19 - 63, '&');

// Builds a row that must fail; its expected fields stay empty because the test stops after
// checking the reason.
LinkCase Refused(const char* name, const std::string& link, const char* why)
{
    return LinkCase{name, link, why, "", "", "", ""};
}

class MeetingLink : public ::testing::TestWithParam<LinkCase> {};

}  // namespace

// A refused row only checks that parsing fails with exactly the expected reason id; what the
// request holds then is not looked at.
TEST_P(MeetingLink, IsTakenOrRefusedWithItsReason)
{
    const LinkCase& c = GetParam();
    ST_LINK_REQUEST request;
    std::string why;
    const bool ok = qvlink::ParseLink(c.link, request, why);
    if (c.why != nullptr) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(why, c.why);
        return;
    }
    // ASSERT rather than EXPECT: after a failed parse the field checks below would only add noise,
    // and the message shows the reason ParseLink gave.
    ASSERT_TRUE(ok) << why;
    EXPECT_EQ(request.server, c.server);
    EXPECT_EQ(request.roomId, c.room);
    EXPECT_EQ(request.userName, c.user);
    EXPECT_EQ(request.appId, c.app);
    EXPECT_EQ(request.port, c.port);
    // What the client is given splits back into exactly these words.
    const std::string serverText = c.port == 0 ? c.server : c.server + ":" + std::to_string(c.port);
    EXPECT_EQ(qvload::SplitCommandLine(qvlink::ClientParam(request)),
              (std::vector<std::string>{serverText, c.user, "-", c.room}));
}

// The name generator turns each row's name into the test name, so names must be unique and use
// only letters, digits and underscores, as googletest requires. Rows expect app "Quvelan" when the
// link names none. A 32-character app passes the length check and is refused only as not a
// meeting, while 33 is refused by length. A port must be 1 to 65535 with at most five digits and
// no sign. Broken escapes, control bytes, and unknown or repeated fields give IDS_LINK_BADFIELD
// rather than a reason for one field.
INSTANTIATE_TEST_SUITE_P(
    Table, MeetingLink,
    ::testing::Values(
        LinkCase{"Plain", "quvelan://127.0.0.1/101?user=bob", nullptr, "127.0.0.1", "101", "bob", "Quvelan"},
        LinkCase{"NoUser", "quvelan://conf.example.org/7/", nullptr, "conf.example.org", "7", "", "Quvelan"},
        LinkCase{"SchemeCase", "QUVELAN://h/1#top", nullptr, "h", "1", "", "Quvelan"},
        LinkCase{"EncodedChineseUser", "quvelan://h/1?user=%E5%BC%A0+%E4%B8%89&app=Quvelan", nullptr, "h", "1", "张 三",
                 "Quvelan"},
        Refused("PlayerJoinsNoMeeting", "quvelan://h/1?user=bob&app=QPlayer", "IDS_LINK_NOTMEETING"),
        Refused("AppOtherCase", "quvelan://h/1?app=quvelan", "IDS_LINK_NOTMEETING"),
        LinkCase{"SameServerTwice", "quvelan://H.example/1?server=h.EXAMPLE", nullptr, "H.example", "1", "", "Quvelan"},
        LinkCase{"ServerAtLimit", "quvelan://" + kHost255 + "/1", nullptr, kHost255, "1", "", "Quvelan"},
        Refused("ServerOneOver", "quvelan://x" + kHost255 + "/1", "IDS_LINK_BADSERVER"),
        LinkCase{"RoomAtLimit", "quvelan://h/123456789", nullptr, "h", "123456789", "", "Quvelan"},
        Refused("RoomOneOver", "quvelan://h/1234567890", "IDS_LINK_BADROOM"),
        LinkCase{"UserAtLimit", "quvelan://h/1?user=" + kUser63, nullptr, "h", "1", kUser63, "Quvelan"},
        Refused("UserOneOver", "quvelan://h/1?user=u" + kUser63, "IDS_LINK_BADUSER"),
        Refused("AppAtLimit", "quvelan://h/1?app=" + std::string(32, 'a'), "IDS_LINK_NOTMEETING"),
        Refused("AppOneOver", "quvelan://h/1?app=" + std::string(33, 'a'), "IDS_LINK_BADAPP"),
        LinkCase{"LinkAtLimit", kLongLink, nullptr, "h", "1", kUser63, "Quvelan"},
        Refused("LinkOneOver", kLongLink + "&", "IDS_LINK_TOOLONG"),
        Refused("OtherScheme", "http://h/1", "IDS_LINK_BADSCHEME"), Refused("NoScheme", "h/1", "IDS_LINK_BADSCHEME"),
        Refused("NoRoom", "quvelan://h", "IDS_LINK_BADROOM"),
        Refused("RoomNotDigits", "quvelan://h/1a", "IDS_LINK_BADROOM"),
        Refused("RoomAsOption", "quvelan://h/-1", "IDS_LINK_BADROOM"),
        Refused("ServerAsOption", "quvelan://-platformpluginpath/1", "IDS_LINK_BADSERVER"),
        LinkCase{"WithPort", "quvelan://127.0.0.1:34567/1?user=bob", nullptr, "127.0.0.1", "1", "bob", "Quvelan",
                 34567},
        LinkCase{"PortOne", "quvelan://h:1/1", nullptr, "h", "1", "", "Quvelan", 1},
        LinkCase{"PortAtLimit", "quvelan://h:65535/1?server=H:65535", nullptr, "h", "1", "", "Quvelan", 65535},
        Refused("PortOneOver", "quvelan://h:65536/1", "IDS_LINK_BADPORT"),
        Refused("PortZero", "quvelan://h:0/1", "IDS_LINK_BADPORT"),
        Refused("PortEmpty", "quvelan://h:/1", "IDS_LINK_BADPORT"),
        Refused("PortSigned", "quvelan://h:+80/1", "IDS_LINK_BADPORT"),
        Refused("PortSixDigits", "quvelan://h:000080/1", "IDS_LINK_BADPORT"),
        Refused("PortNotDigits", "quvelan://h:80a/1", "IDS_LINK_BADPORT"),
        Refused("TwoPorts", "quvelan://h:80:81/1", "IDS_LINK_BADPORT"),
        Refused("PortWithoutServer", "quvelan://:80/1", "IDS_LINK_BADSERVER"),
        Refused("ServerWithUser", "quvelan://bob@h/1", "IDS_LINK_BADSERVER"),
        Refused("ServerEncoded", "quvelan://h%2Fx/1", "IDS_LINK_BADSERVER"),
        Refused("EmptyServer", "quvelan:///1", "IDS_LINK_BADSERVER"),
        LinkCase{"EmojiUser", "quvelan://h/1?user=%F0%9F%98%80", nullptr, "h", "1", "\U0001F600", "Quvelan"},
        LinkCase{"ChineseUserAtLimit", "quvelan://h/1?user=" + kZhang21Encoded, nullptr, "h", "1", kZhang21, "Quvelan"},
        Refused("EmptyUser", "quvelan://h/1?user=", "IDS_LINK_NOUSER"),
        Refused("UserNotUtf8", "quvelan://h/1?user=a%FFb", "IDS_LINK_BADUSER"),
        Refused("UserGbkBytes", "quvelan://h/1?user=%D5%C5%C8%FD", "IDS_LINK_BADUSER"),
        Refused("UserOverlongSlash", "quvelan://h/1?user=a%C0%AFb", "IDS_LINK_BADUSER"),
        Refused("UserSurrogate", "quvelan://h/1?user=a%ED%A0%80", "IDS_LINK_BADUSER"),
        Refused("UserCutCharacter", "quvelan://h/1?user=a%E5%BC", "IDS_LINK_BADUSER"),
        Refused("UserPastUnicode", "quvelan://h/1?user=%F4%90%80%80", "IDS_LINK_BADUSER"),
        Refused("UserLeftToRightMark", "quvelan://h/1?user=bob%E2%80%8E", "IDS_LINK_BADUSER"),
        Refused("UserRightToLeftMark", "quvelan://h/1?user=bob%E2%80%8F", "IDS_LINK_BADUSER"),
        Refused("UserLeftToRightEmbedding", "quvelan://h/1?user=%E2%80%AAbob", "IDS_LINK_BADUSER"),
        Refused("UserRightToLeftOverride", "quvelan://h/1?user=%E2%80%AEboj.exe", "IDS_LINK_BADUSER"),
        Refused("UserLeftToRightIsolate", "quvelan://h/1?user=%E2%81%A6bob", "IDS_LINK_BADUSER"),
        Refused("UserPopIsolate", "quvelan://h/1?user=bob%E2%81%A9", "IDS_LINK_BADUSER"),
        Refused("UserZeroWidthSpace", "quvelan://h/1?user=b%E2%80%8Bob", "IDS_LINK_BADUSER"),
        Refused("UserSoftHyphen", "quvelan://h/1?user=b%C2%ADob", "IDS_LINK_BADUSER"),
        Refused("UserByteOrderMark", "quvelan://h/1?user=%EF%BB%BFbob", "IDS_LINK_BADUSER"),
        Refused("UserC1Control", "quvelan://h/1?user=b%C2%85ob", "IDS_LINK_BADUSER"),
        Refused("UserLineSeparator", "quvelan://h/1?user=b%E2%80%A8ob", "IDS_LINK_BADUSER"),
        Refused("UserAsOption", "quvelan://h/1?user=%2Dplatform", "IDS_LINK_BADUSER"),
        Refused("UserWithQuote", "quvelan://h/1?user=a%22+%22-platform", "IDS_LINK_BADUSER"),
        Refused("UserWithBackslash", "quvelan://h/1?user=a%5C", "IDS_LINK_BADUSER"),
        Refused("UserWithLineBreak", "quvelan://h/1?user=a%0Ab", "IDS_LINK_BADFIELD"),
        Refused("UserWithNul", "quvelan://h/1?user=a%00b", "IDS_LINK_BADFIELD"),
        Refused("BrokenEscape", "quvelan://h/1?user=a%4", "IDS_LINK_BADFIELD"),
        Refused("AppAsOption", "quvelan://h/1?app=-x", "IDS_LINK_BADAPP"),
        Refused("AppAsPath", "quvelan://h/1?app=..%2Fbin%2Fsh", "IDS_LINK_BADAPP"),
        Refused("UnknownField", "quvelan://h/1?password=pw", "IDS_LINK_BADFIELD"),
        Refused("FieldTwice", "quvelan://h/1?user=a&user=b", "IDS_LINK_BADFIELD"),
        Refused("FieldWithoutValue", "quvelan://h/1?user", "IDS_LINK_BADFIELD"),
        Refused("AnotherHost", "quvelan://127.0.0.1/1?server=evil.example", "IDS_LINK_OTHERHOST")),
    [](const ::testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });
