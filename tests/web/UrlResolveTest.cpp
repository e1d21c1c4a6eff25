// Link resolution: where each kind of link on a page leads, or that it is refused.
#include <gtest/gtest.h>

#include <string>

#include "base/Text.h"
#include "web/UrlResolve.h"
#include "web/WebAddress.h"

// The link as resolved on a page of level 1 at `url`, on the site of host h; "refused" if it is.
static std::string resolve(const std::string& text, const std::string& url = "http://h/a/b.html",
                           const char* site = "h") {
    char link[kTextCapacity];
    copyText(link, text.c_str());
    return resolveLink({url.c_str(), 1}, site, link) ? link : "refused";
}

TEST(ResolveLink, RelativeLinksFollowTheTextualSteps) {
    struct Case { const char *link, *result, *url = "http://h/a/b.html"; } const cases[] = {
        {"c.html", "http://h/a/c.html"}, {"c.html#part", "http://h/a/c.html"}, {"page.html#", "http://h/a/page.html"},
        {"#part", "refused"}, {"./c.html", "http://h/a/./c.html"}, {"", "http://h/a/"},
        {"../c.html", "http://h/c.html"},     // one step, not above level 1
        {"../../c.html", "http://h/c.html"},  // above the level: from the root
        {"../c.html", "http://h/index.html/c.html", "http://h/index.html"},  // the level is a number, not a depth
        {"/x/y.html", "http://h/x/y.html"}, {"//other/x", "http://h//other/x"},
        {"go.cgi?to=http://elsewhere/", "refused"}, {"x/../http://h/c.html", "refused"}, {"see https://h/", "refused"},
        {"javascript:go()", "refused"}, {"JavaScript:go()", "http://h/a/JavaScript:go()"},
        {"mailto:me@h", "refused"}, {"MAILTO:me@h", "refused"},
        // A page served on another port keeps it, for root-relative links as for relative ones.
        {"/x.html", "http://h:81/x.html", "http://h:81/a/b.html"}, {"/x.html", "http://h:81/x.html", "http://h:81"},
        {"x.html", "http://h:81/a/x.html", "http://h:81/a/b.html"}, {"/x.html", "http://h/x.html", "http://user:secret@h/a/b.html"},
        {"/x.html", "http://[::1]:81/x.html", "http://[::1]:81/a/b.html"},  // the colons of an IPv6 address are no port
        // On an https page: its scheme, host and port; the walk never cuts into "https://".
        {"/x.html", "https://h:8443/x.html", "https://h:8443/a/b.html"}, {"c.html", "https://h/a/c.html", "https://h/a/b.html"},
        {"../c.html", "https://h/index.html/c.html", "https://h/index.html"}, {"c.html", "https://h/c.html", "https://h"},
        {"/x.html", "refused", "ftp://h/a/b.html"},  // a page that is no web address has no origin to join
        {"c\t.ht\r\nml", "http://h/a/c.html"},  // tabs and line breaks are dropped, as browsers drop them
    };
    for (const Case& c : cases) EXPECT_EQ(resolve(c.link, c.url), c.result) << c.url << " + " << c.link;
}

TEST(ResolveLink, AbsoluteLinksAreFollowedOnTheSiteHostOnly) {
    struct Case { const char *link, *result, *site = "h"; } const cases[] = {
        {"http://h/a/c.html", "http://h/a/c.html"}, {"HTTP://H:8080/B.html", "http://h:8080/B.html"},
        {"Http://h/a/c.html", "http://h/a/c.html"}, {"https://h/secure.html", "https://h/secure.html"},
        {"HTTPS://h/secure.html#top", "https://h/secure.html"}, {"https://h", "https://h"},
        {"http://h/a/../b.html", "http://h/a/../b.html"},  // the path as written: no step is counted in it
        {"https://h/go?to=https://other/", "https://h/go?to=https://other/"},
        // The same page whoever the link names: a user name and password are dropped.
        {"http://user@h/x.html", "http://h/x.html"}, {"https://user:pw@H:444/x", "https://h:444/x"},
        {"http://[::1]:81/x", "http://[::1]:81/x", "[::1]"}, {"http://h/x", "http://h/x", "H"},
        // Another host is refused outright, whatever the text would make of it.
        {"http://elsewhere.example/x/../../guide.html", "refused"}, {"HTTPS://other.example/x.html", "refused"},
        {"http://h.example/x", "refused"}, {"http://hh/x", "refused"}, {"http://h@evil/x", "refused"},
        {"http://evil/?h", "refused"}, {"http:///h/x", "refused"}, {"http://h/x", "refused", ""},
        {"ftp://h/x", "http://h/a/ftp://h/x"},  // not an address the crawl fetches: a relative link, as ever
    };
    for (const Case& c : cases) EXPECT_EQ(resolve(c.link, "http://h/a/b.html", c.site), c.result) << c.site << " + " << c.link;
}

TEST(ResolveLink, LongResultsAreCutAtTheField) {
    const std::string result = resolve("page-with-a-long-name.html", "http://h/" + std::string(230, 'n') + "/b.html");
    EXPECT_EQ(result.size(), 255u);
    EXPECT_EQ(result.substr(0, 9), "http://h/");
    EXPECT_EQ(resolve("https://H/" + std::string(300, 'p')), "https://h/" + std::string(245, 'p'));
}

// The start URL as the crawl keeps it, and the host name and credentials taken from it.
TEST(WebAddress, StartUrlsGiveTheSiteAndTheirCredentials) {
    struct Case { const char *url, *kept, *host, *user, *password; } const cases[] = {
        {"http://127.0.0.1:8080/index.html", "http://127.0.0.1:8080/index.html", "127.0.0.1", "", ""},
        {"HTTPS://User:Secret@Example.ORG/Docs/", "https://example.org/Docs/", "example.org", "User", "Secret"},
        {"https://me%40home:p%3Ass@h:8443/", "https://h:8443/", "h", "me@home", "p:ss"},
        {"https://a:b@c@h/x?y@z", "https://h/x?y@z", "h", "a", "b@c"},  // a password may hold an '@'
        {"https://user@h", "https://h", "h", "user", ""},
        {"ftp://user:pw@h/", "ftp://user:pw@h/", "", "", ""},  // not a web address: left as it is
    };
    for (const Case& c : cases) {
        char kept[kTextCapacity], host[kTextCapacity], user[kTextCapacity], password[kTextCapacity];
        copyText(kept, c.url);
        canonicalWebAddress(kept, kept, sizeof kept);
        hostNameOf(c.url, host, sizeof host);
        WebAddress address;
        user[0] = password[0] = '\0';
        if (splitWebAddress(c.url, address)) credentialsOf(address, user, sizeof user, password, sizeof password);
        EXPECT_EQ(std::string(kept) + " " + host + " " + user + " " + password,
                  std::string(c.kept) + " " + c.host + " " + c.user + " " + c.password);
    }
}
