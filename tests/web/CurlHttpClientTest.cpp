// The libcurl client on its own: how it splits URLs, and its time-outs against servers on
// 127.0.0.1 that fall silent. Everything else it does is tested through the page fetch.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/LoopbackServer.h"
#include "web/CurlHttpClient.h"

namespace {

TEST(CurlHttpClientSplit, SplitsSchemeHostPortAndPathWithQuery) {
    struct Case {
        const char* url;
        UrlScheme scheme;
        const char* host;
        int32_t port;
        const char* path;
    };
    const Case cases[] = {
        {"http://example.com/a/b.html?x=1&y=2#top", UrlScheme::Http, "example.com", 80, "/a/b.html?x=1&y=2"},
        {"http://example.com", UrlScheme::Http, "example.com", 80, "/"},
        {"http://127.0.0.1:8080/dir/", UrlScheme::Http, "127.0.0.1", 8080, "/dir/"},
        {"HTTP://Example.COM/Case/Kept.html", UrlScheme::Http, "Example.COM", 80, "/Case/Kept.html"},
        {"https://secure.example/login", UrlScheme::Https, "secure.example", 443, "/login"},
        {"ftp://files.example/pub/readme.txt", UrlScheme::Ftp, "files.example", 21, "/pub/readme.txt"},
        {"http://user:secret@h.example/x", UrlScheme::Http, "h.example", 80, "/x"},
    };
    CurlHttpClient client;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        UrlParts parts;
        ASSERT_TRUE(client.splitUrl(c.url, parts));
        EXPECT_EQ(parts.scheme, c.scheme);
        EXPECT_STREQ(parts.host, c.host);
        EXPECT_EQ(parts.port, c.port);
        EXPECT_STREQ(parts.path, c.path);
    }
}

// One GET with short time-outs; what arrived, and how long send() took.
struct Answer {
    bool sent = false;
    std::string body;
    double seconds = 0;
};

Answer get(const std::string& url, uint32_t connectMs, uint32_t receiveMs) {
    CurlHttpClient client;
    UrlParts parts;
    Answer answer;
    EXPECT_TRUE(client.open("netmole") && client.setConnectTimeout(connectMs) &&
                client.setReceiveTimeout(receiveMs) && client.splitUrl(url.c_str(), parts) &&
                client.connect(parts.host, parts.port) && client.openRequest("GET", parts.path));
    const auto start = std::chrono::steady_clock::now();
    answer.sent = client.send();
    answer.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    char piece[256];
    uint32_t delivered = 0;
    while (answer.sent && client.read(piece, 255, delivered) && delivered > 0) answer.body.append(piece, delivered);
    client.close();
    return answer;
}

TEST(CurlHttpClientBody, StopsABodyThatStallsOrNeverEnds) {
    setenv("no_proxy", "127.0.0.1", 1);
    LoopbackServer server;
    ASSERT_TRUE(server.start());
    LoopbackResponse stalls = LoopbackResponse::ok(std::string(4000, 's'));
    stalls.stallAfterBodyBytes = 1500;
    server.route("/stalls", stalls);
    LoopbackResponse endless;
    endless.endless = true;
    server.route("/endless", endless);
    struct Case {
        const char* path;
        std::string body;
        double minSeconds;
    };
    // A stall ends the page with what came, at the 1 s receive time-out. An endless body
    // is cut at once to what the page buffer can take; the rest is never downloaded.
    const Case cases[] = {{"/stalls", std::string(1500, 's'), 0.9},
                          {"/endless", std::string(CurlHttpClient::kBodyCapacity, 'a'), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Answer answer = get(server.url(c.path), 5000, 1000);
        ASSERT_TRUE(answer.sent);
        EXPECT_TRUE(answer.body == c.body) << answer.body.size() << " bytes";
        EXPECT_GE(answer.seconds, c.minSeconds);
        EXPECT_LT(answer.seconds, 4.0);
        std::printf("%s with a 1 s receive time-out: ended after %.2f s\n", c.path, answer.seconds);
    }
}

TEST(CurlHttpClientTimeOut, FailsAtTheConnectTimeOutWhenNoConnectionCompletes) {
    // A listener that never accepts, with its queue filled: the kernel drops further
    // handshakes, so a connect hangs as it would to a host that does not reply.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    int fillers[4];
    for (int& fd : fillers) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    const Answer answer = get("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/", 1000, 5000);
    EXPECT_FALSE(answer.sent);
    EXPECT_GE(answer.seconds, 0.9);
    EXPECT_LT(answer.seconds, 4.0);
    std::printf("1 s connect time-out, full listen queue: failed after %.2f s\n", answer.seconds);
    for (int fd : fillers) ::close(fd);
    ::close(listener);
}

}  // namespace
