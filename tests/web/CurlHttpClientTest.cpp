// The libcurl client against a real server on 127.0.0.1: what a page fetch gets back
// for each way a server can answer, fail, or fall silent.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/LoopbackServer.h"
#include "web/CurlHttpClient.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// What one GET brought back, read the way the page fetch reads it.
struct Answer {
    bool sent = false;
    int32_t code = 0;
    std::string text;
    std::string body;
    uint32_t largestPiece = 0;
    double seconds = 0;
};

class CurlHttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The tests talk to 127.0.0.1 only, never through a proxy from the environment.
        setenv("no_proxy", "127.0.0.1", 1);
        setenv("NO_PROXY", "127.0.0.1", 1);
        ASSERT_TRUE(server.start());
    }

    Answer get(const std::string& url, uint32_t receiveTimeoutMs = 5000) {
        Answer answer;
        UrlParts parts;
        EXPECT_TRUE(client.open("netmole"));
        EXPECT_TRUE(client.setConnectTimeout(5000));
        EXPECT_TRUE(client.setReceiveTimeout(receiveTimeoutMs));
        EXPECT_TRUE(client.splitUrl(url.c_str(), parts));
        EXPECT_TRUE(client.connect(parts.host, parts.port));
        EXPECT_TRUE(client.openRequest("GET", parts.path));
        const auto start = Clock::now();
        answer.sent = client.send();
        answer.seconds = secondsSince(start);
        if (answer.sent) {
            char text[kUrlPartCapacity];
            EXPECT_TRUE(client.queryStatusText(text, sizeof text));
            answer.text = text;
            EXPECT_TRUE(client.queryStatusCode(answer.code));
            char piece[256];
            uint32_t delivered = 0;
            while (client.read(piece, 255, delivered) && delivered > 0) {
                answer.body.append(piece, delivered);
                answer.largestPiece = std::max(answer.largestPiece, delivered);
            }
        }
        client.close();
        return answer;
    }

    LoopbackServer server;
    CurlHttpClient client;
};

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
        {"gopher://hole.example/1", UrlScheme::Gopher, "hole.example", 70, "/1"},
        {"file:///tmp/page.html", UrlScheme::File, "", 0, "/tmp/page.html"},
        {"http://h.example/a/../b.html", UrlScheme::Http, "h.example", 80, "/a/../b.html"},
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

TEST(CurlHttpClientSplit, RefusesWhatIsNoAbsoluteUrlAndCutsLongParts) {
    CurlHttpClient client;
    UrlParts parts;
    for (const char* url : {"", "not a url", "/relative/page.html", "www.example.com/page.html",
                            "http://", "http://exa mple.com/", "http://h.example:99999/"}) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(client.splitUrl(url, parts));
    }

    const std::string longPath = "/" + std::string(400, 'p');
    ASSERT_TRUE(client.splitUrl(("http://h.example" + longPath + "?q=1").c_str(), parts));
    EXPECT_EQ(std::string(parts.path), longPath.substr(0, kUrlPartCapacity - 1));
    const std::string longHost(300, 'h');
    ASSERT_TRUE(client.splitUrl(("http://" + longHost + "/").c_str(), parts));
    EXPECT_EQ(std::string(parts.host), longHost.substr(0, kUrlPartCapacity - 1));
}

TEST_F(CurlHttpClientTest, GetsBodyStatusAndSendsAgentAndPathWithQuery) {
    std::string body;
    for (int i = 0; i < 40; ++i) body += "<p>line " + std::to_string(i) + "</p>\n";
    server.route("/dir/page.html", LoopbackResponse::ok(body));

    const Answer answer = get(server.url("/dir/page.html?a=1&b=two#frag"));
    ASSERT_TRUE(answer.sent);
    EXPECT_EQ(answer.code, 200);
    EXPECT_EQ(answer.text, "OK");
    EXPECT_EQ(answer.body, body);
    EXPECT_EQ(answer.largestPiece, 255u);

    const LoopbackRequest request = server.lastRequest();
    EXPECT_EQ(request.requestLine, "GET /dir/page.html?a=1&b=two HTTP/1.1");
    EXPECT_EQ(request.userAgent, "netmole");

    // Hand-written links carry blanks and bytes of the page's own character set.
    server.route("/my%20caf%E9.html", LoopbackResponse::ok("escaped"));
    const Answer escaped = get(server.url("/my caf\xe9.html"));
    ASSERT_TRUE(escaped.sent);
    EXPECT_EQ(escaped.body, "escaped");
    EXPECT_EQ(server.lastRequest().requestLine, "GET /my%20caf%E9.html HTTP/1.1");
}

TEST_F(CurlHttpClientTest, ReportsTheServersOwnStatusCodeAndReasonPhrase) {
    struct Case {
        int code;
        const char* reason;
    };
    const Case cases[] = {
        {404, "Not Found"}, {500, "Internal Server Error"}, {403, "Go Away, Robot"},
        {201, "Created"},   {200, "Fine And Dandy"},        {204, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const std::string path = "/status" + std::to_string(c.code);
        server.route(path, LoopbackResponse::withStatus(c.code, c.reason, c.code == 204 ? "" : "<h1>page</h1>"));
        const Answer answer = get(server.url(path));
        ASSERT_TRUE(answer.sent);
        EXPECT_EQ(answer.code, c.code);
        EXPECT_EQ(answer.text, c.reason);
    }
}

TEST_F(CurlHttpClientTest, DeliversBodiesWhateverTheirFramingAndBytes) {
    std::string binary = "before";
    binary += '\0';
    binary += "after";
    binary += std::string(3, '\0');
    binary += "end";
    std::string large;
    for (int i = 0; i < 3000; ++i) large += "chunk " + std::to_string(i) + "\n";

    LoopbackResponse chunked = LoopbackResponse::ok(large);
    chunked.chunked = true;
    chunked.chunkSize = 777;
    LoopbackResponse closeDelimited = LoopbackResponse::ok(large);
    closeDelimited.closeDelimited = true;
    server.route("/nul", LoopbackResponse::ok(binary, "application/octet-stream"));
    server.route("/chunked", chunked);
    server.route("/close-delimited", closeDelimited);
    server.route("/empty", LoopbackResponse::ok(""));

    const std::pair<const char*, std::string> cases[] = {
        {"/nul", binary}, {"/chunked", large}, {"/close-delimited", large}, {"/empty", ""}};
    for (const auto& [path, expected] : cases) {
        SCOPED_TRACE(path);
        const Answer answer = get(server.url(path));
        ASSERT_TRUE(answer.sent);
        EXPECT_EQ(answer.code, 200);
        EXPECT_EQ(answer.body.size(), expected.size());
        EXPECT_TRUE(answer.body == expected);
    }
}

TEST_F(CurlHttpClientTest, FollowsRedirectsToTheFinalAnswerButNotForever) {
    server.route("/old", LoopbackResponse::redirect(301, "/middle"));
    server.route("/middle", LoopbackResponse::redirect(302, server.url("/new.html")));
    server.route("/new.html", LoopbackResponse::ok("<title>moved here</title>"));
    server.route("/gone", LoopbackResponse::redirect(302, "/missing"));
    server.route("/loop", LoopbackResponse::redirect(302, "/loop"));
    server.route("/to-ftp", LoopbackResponse::redirect(302, "ftp://127.0.0.1/file"));
    server.route("/to-nowhere",
                 LoopbackResponse::redirect(302, "http://127.0.0.1:" + std::to_string(LoopbackServer::unusedPort()) + "/"));

    Answer answer = get(server.url("/old"));
    ASSERT_TRUE(answer.sent);
    EXPECT_EQ(answer.code, 200);
    EXPECT_EQ(answer.text, "OK");
    EXPECT_EQ(answer.body, "<title>moved here</title>");
    EXPECT_EQ(server.lastRequest().userAgent, "netmole");

    // The answer is the last one's, not the redirect's.
    answer = get(server.url("/gone"));
    ASSERT_TRUE(answer.sent);
    EXPECT_EQ(answer.code, 404);
    EXPECT_EQ(answer.text, "Not Found");

    // A redirect that cannot be completed is no answer at all.
    EXPECT_FALSE(get(server.url("/loop")).sent);
    EXPECT_EQ(server.requestCount("/loop"), CurlHttpClient::kMaxRedirects + 1);
    EXPECT_FALSE(get(server.url("/to-ftp")).sent);
    EXPECT_FALSE(get(server.url("/to-nowhere")).sent);
}

TEST_F(CurlHttpClientTest, KeepsWhatArrivedWhenTheServerHangsUpMidBody) {
    const std::string body(5000, 'b');
    LoopbackResponse withLength = LoopbackResponse::ok(body);
    withLength.closeAfterBodyBytes = 1234;
    LoopbackResponse chunked = LoopbackResponse::ok(body);
    chunked.chunked = true;
    chunked.chunkSize = 1000;
    chunked.closeAfterBodyBytes = 2500;
    server.route("/length", withLength);
    server.route("/chunked", chunked);

    Answer answer = get(server.url("/length"));
    ASSERT_TRUE(answer.sent);
    EXPECT_EQ(answer.code, 200);
    EXPECT_EQ(answer.body, body.substr(0, 1234));

    answer = get(server.url("/chunked"));
    ASSERT_TRUE(answer.sent);
    EXPECT_EQ(answer.body, body.substr(0, 2500));
}

TEST_F(CurlHttpClientTest, FailsWithoutAnAnswer) {
    LoopbackResponse silent;
    silent.neverAnswer = true;
    server.route("/silent", silent);
    const std::string body(4000, 's');
    LoopbackResponse stalls = LoopbackResponse::ok(body);
    stalls.stallAfterBodyBytes = 1500;
    server.route("/stalls", stalls);

    // Nothing listens: refused at once.
    Answer answer = get("http://127.0.0.1:" + std::to_string(LoopbackServer::unusedPort()) + "/");
    EXPECT_FALSE(answer.sent);
    EXPECT_LT(answer.seconds, 2.0);

    // Accepted but never answered: the receive time-out ends it, not much later.
    answer = get(server.url("/silent"), 1000);
    EXPECT_FALSE(answer.sent);
    EXPECT_GE(answer.seconds, 0.9);
    EXPECT_LT(answer.seconds, 4.0);
    std::printf("1 s receive time-out, silent server: failed after %.2f s\n", answer.seconds);
    EXPECT_EQ(server.requestCount("/silent"), 1u);

    // Silent after part of the body: the head arrived, so the page is what came.
    answer = get(server.url("/stalls"), 1000);
    ASSERT_TRUE(answer.sent);
    EXPECT_EQ(answer.code, 200);
    EXPECT_EQ(answer.body, body.substr(0, 1500));
    EXPECT_GE(answer.seconds, 0.9);
    EXPECT_LT(answer.seconds, 4.0);
    std::printf("1 s receive time-out, stall mid-body: ended after %.2f s\n", answer.seconds);
}

TEST_F(CurlHttpClientTest, FailsAtTheConnectTimeOutWhenNoConnectionCompletes) {
    // A listener that never accepts, with its queue filled: the kernel drops further
    // handshakes, so a connect hangs as it would to a host that does not reply.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        fillers.push_back(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    UrlParts parts;
    ASSERT_TRUE(client.open("netmole"));
    ASSERT_TRUE(client.setConnectTimeout(1000));
    ASSERT_TRUE(client.setReceiveTimeout(5000));
    ASSERT_TRUE(client.splitUrl(("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/").c_str(), parts));
    ASSERT_TRUE(client.connect(parts.host, parts.port));
    ASSERT_TRUE(client.openRequest("GET", parts.path));
    const auto start = Clock::now();
    EXPECT_FALSE(client.send());
    const double seconds = secondsSince(start);
    client.close();
    EXPECT_GE(seconds, 0.9);
    EXPECT_LT(seconds, 4.0);
    std::printf("1 s connect time-out, full listen queue: failed after %.2f s\n", seconds);

    for (int fd : fillers) ::close(fd);
    ::close(listener);
}

TEST_F(CurlHttpClientTest, NeverKeepsMoreThanOnePageBufferOfAnyBody) {
    struct Case {
        const char* path;
        unsigned long long bytes;
        bool cut;
    };
    const Case cases[] = {
        {"/exact", CurlHttpClient::kBodyCapacity, false},
        {"/one-more", CurlHttpClient::kBodyCapacity + 1, true},
        {"/megabyte", 1000000, true},
        {"/fifty-megabytes", 50ull * 1000 * 1000, true},
        {"/endless", LoopbackResponse::kEndless, true},
    };
    for (const Case& c : cases) {
        LoopbackResponse response;
        response.generatedBytes = c.bytes;
        response.fillByte = 'z';
        server.route(c.path, response);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Answer answer = get(server.url(c.path));
        ASSERT_TRUE(answer.sent);
        EXPECT_EQ(answer.code, 200);
        EXPECT_EQ(answer.body, std::string(CurlHttpClient::kBodyCapacity, 'z'));
        EXPECT_LT(answer.seconds, 3.0);
    }
    // The client hung up instead of draining the rest: the server got to write little
    // more than what loopback's socket buffers hold.
    ASSERT_TRUE(server.waitForIdle(5000));
    for (const LoopbackRequest& request : server.requests()) {
        if (request.target == "/fifty-megabytes" || request.target == "/endless") {
            EXPECT_LT(request.bodyBytesSent, 20ull * 1000 * 1000) << request.target;
        }
    }
}

// Whole-site tests crawl fixture trees through the server's directory mode.
TEST_F(CurlHttpClientTest, ServesASiteFromADirectoryTree) {
    char pattern[] = "/tmp/linkweave-site-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path root = pattern;
    std::filesystem::create_directories(root / "docs");
    std::ofstream(root / "index.html") << "<title>root</title>";
    std::ofstream(root / "docs" / "index.html") << "<title>docs</title>";
    std::ofstream(root / "docs" / "a page.html") << "<title>a page</title>";
    server.serveDirectory(root.string());
    server.route("/docs/scripted.html", LoopbackResponse::ok("scripted"));

    const std::pair<const char*, const char*> found[] = {
        {"/", "<title>root</title>"},
        {"/docs/", "<title>docs</title>"},
        {"/docs", "<title>docs</title>"},
        {"/docs/a page.html?x=1", "<title>a page</title>"},
        {"/docs/scripted.html", "scripted"},
    };
    for (const auto& [path, body] : found) {
        SCOPED_TRACE(path);
        const Answer answer = get(server.url(path));
        ASSERT_TRUE(answer.sent);
        EXPECT_EQ(answer.code, 200);
        EXPECT_EQ(answer.body, body);
    }
    for (const char* path : {"/missing.html", "/docs/missing/", "/../etc/passwd"}) {
        SCOPED_TRACE(path);
        const Answer answer = get(server.url(path));
        ASSERT_TRUE(answer.sent);
        EXPECT_EQ(answer.code, 404);
        EXPECT_EQ(answer.text, "Not Found");
    }
    std::filesystem::remove_all(root);
}

TEST_F(CurlHttpClientTest, IsReusableAndAnswersNothingOutsideASession) {
    server.route("/missing", LoopbackResponse::withStatus(404, "Not Found", "<h1>no such page</h1>"));
    server.route("/page", LoopbackResponse::ok("second page"));

    char text[16];
    int32_t code = 0;
    char piece[256];
    uint32_t delivered = 7;
    EXPECT_FALSE(client.queryStatusText(text, sizeof text));
    EXPECT_FALSE(client.queryStatusCode(code));
    EXPECT_FALSE(client.read(piece, 255, delivered));
    EXPECT_EQ(delivered, 0u);
    EXPECT_FALSE(client.send());

    Answer first = get(server.url("/missing"));
    Answer second = get(server.url("/page"));
    ASSERT_TRUE(first.sent);
    ASSERT_TRUE(second.sent);
    EXPECT_EQ(first.code, 404);
    EXPECT_EQ(second.code, 200);
    EXPECT_EQ(second.text, "OK");
    EXPECT_EQ(second.body, "second page");

    // After close() the answer is gone with the session.
    EXPECT_FALSE(client.queryStatusCode(code));
    EXPECT_FALSE(client.read(piece, 255, delivered));

    // A status text longer than the caller's field is cut to fit.
    server.route("/long-reason", LoopbackResponse::withStatus(200, "Quite A Long Reason Phrase", "x"));
    ASSERT_TRUE(client.open("netmole"));
    UrlParts parts;
    ASSERT_TRUE(client.splitUrl(server.url("/long-reason").c_str(), parts));
    ASSERT_TRUE(client.connect(parts.host, parts.port));
    ASSERT_TRUE(client.openRequest("GET", parts.path));
    ASSERT_TRUE(client.send());
    ASSERT_TRUE(client.queryStatusText(text, sizeof text));
    EXPECT_STREQ(text, "Quite A Long Re");
    client.close();
}

}  // namespace
