/*
 * Checks how a URL is reduced to its origin and how the allow list compares pages by that origin.
 * Set reduces each address it is given, so paths and queries play no part in a match, while
 * scheme, host and port must all agree.
 */
#include "COriginAllowList.h"

#include <gtest/gtest.h>

namespace {

TEST(COriginAllowListTest, OriginIsSchemeHostAndPort) {
    // The scheme and host are put in lower case, user info is dropped, and a missing port is
    // filled in: 80 for http, 443 for https. Whatever has no service origin gives an empty text.
    const struct {
        const char* url;
        const char* want;
    } kCases[] = {
        {"http://127.0.0.1:8080/a/b?x=1", "http://127.0.0.1:8080"},
        {"HTTPS://Svc.Example.COM/Index/", "https://svc.example.com:443"},
        {"http://svc.example.com", "http://svc.example.com:80"},
        {"https://user:pw@svc.example.com:8443/", "https://svc.example.com:8443"},
        {"file:///home/a.html", ""},  // local pages have no service origin
        {"javascript:alert(1)", ""},
        {"about:blank", ""},
        {"not a url", ""},
        {"", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(COriginAllowList::OriginOf(c.url), c.want);
    }
}

TEST(COriginAllowListTest, OnlyListedOriginsAreAllowed) {
    COriginAllowList list;
    // The paths given here do not narrow the match: /other is allowed although /Index/ was listed.
    list.Set({"https://svc.example.com/Index/", "http://127.0.0.1:8080/", "ftp://files.example.com/"});
    EXPECT_EQ(list.Size(), 2u);  // the ftp address is no service origin
    const struct {
        const char* page;
        bool allowed;
    } kCases[] = {
        {"https://svc.example.com/Index/UserLogin/DoMergeLogin?x", true},
        {"https://svc.example.com:443/other", true},
        {"http://svc.example.com/Index/", false},          // other scheme
        {"https://svc.example.com:8443/", false},          // other port
        {"https://svc.example.com.evil.test/", false},     // a host that only begins alike
        {"https://svc.example.com@evil.test/", false},     // user info, host is evil.test
        {"https://evil.test/?https://svc.example.com/", false},
        {"http://127.0.0.1:8080/page", true},
        {"http://127.0.0.1:8081/page", false},
        {"file:///tmp/page.html", false},
        {"ftp://files.example.com/", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.page);
        EXPECT_EQ(list.Allows(c.page), c.allowed);
    }
}

TEST(COriginAllowListTest, EmptyListAllowsNone) {
    COriginAllowList list;
    EXPECT_FALSE(list.Allows("https://svc.example.com/"));
    list.Set({"https://svc.example.com/"});
    // Set replaces the list and does not add to it, so an empty one withdraws the origin allowed
    // just before.
    list.Set({});
    EXPECT_FALSE(list.Allows("https://svc.example.com/"));
}

}  // namespace
