// Whole crawls of small scripted sites on 127.0.0.1, started the way the program starts
// one: a fresh trace, the initial URL as the root, then the user un-pauses.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "base/Clock.h"
#include "base/DebugLog.h"
#include "support/LoopbackServer.h"
#include "support/TestSupport.h"
#include "web/FailingClient.h"
#include "webspace/NodeModels.h"
#include "webspace/Webspace.h"

struct CountingBuilder : NodeModels {
    int built = 0;
    void buildNodeModel(Webspace&, int) override { ++built; }
    void showNodeModel(NodeModel&, uint32_t, float) override {}
};

static const char* const kStateNames[] = {"Empty", "Queued", "Fetched", "Linking", "Done"};
using Crawl = TempDirTest;

// The text with the server's addresses put in: {HTTP} and {HTTPS} for 127.0.0.1 and the
// port of each, {PORT} and {TLSPORT} for the port alone.
static std::string withPorts(std::string text, const LoopbackServer& server) {
    const std::pair<std::string, std::string> names[] = {
        {"{HTTP}", "127.0.0.1:{PORT}"}, {"{HTTPS}", "127.0.0.1:{TLSPORT}"},
        {"{PORT}", std::to_string(server.port())}, {"{TLSPORT}", std::to_string(server.tlsPort())}};
    for (const auto& [name, value] : names) {
        for (size_t at; (at = text.find(name)) != std::string::npos;) text.replace(at, name.size(), value);
    }
    return text;
}

// The page table as the goldens show it, one page a line.
static std::string pageTable(const Webspace& space) {
    std::string nodes = "\n== the nodes\n";
    for (const PageNode& p : std::span(space.pages, space.nodeCount)) {
        char line[1200];
        std::snprintf(line, sizeof line, "%s %s parent %d level %d at (%g, %g, %g) %d \"%s\" \"%s\" links", p.url,
                      kStateNames[static_cast<int>(p.state)], p.parent, p.level, p.position.x, p.position.y, p.position.z,
                      p.statusCode, p.title, p.message);
        nodes += line;
        for (const LinkEntry& link : std::span(p.links, p.linkCount)) nodes += " " + std::to_string(link.node);
        if (p.landedUrl[0] != '\0' && std::strcmp(p.landedUrl, p.url) != 0) nodes += std::string(" landed at ") + p.landedUrl;
        nodes += p.givenUp ? ", given up\n" : "\n";
    }
    return nodes;
}

// One step of work: a step that only waited for the network is taken again once
// something came, so that steps count as they would with a fetch that blocks.
static void workStep(Webspace& space, CurlHttpClient& client) {
    space.crawlStep();
    for (int i = 0; i < 400 && space.waited; ++i) {
        client.waitForNetwork(50);
        space.crawlStep();
    }
}

static int placedPages(const Webspace& space) {
    int placed = 0;
    for (const PageNode& p : std::span(space.pages, space.nodeCount)) placed += p.state != PageState::Queued;
    return placed;
}

TEST_F(Crawl, SitesCrawlToTheGoldenTraceAndNodes) {
    ASSERT_TRUE(makeCertificate("site"));
    // Each site is served over http and https at once, from the same rows; paths without
    // a row answer 404. The crawl starts at `start`. Steps: those not paused, up to "Done!!".
    struct Case {
        const char* golden; int maxPages; std::vector<Route> site; int steps;
        std::string start = "http://{HTTP}/";
        bool credentials = false;  // the server asks for user:secret, and the trace shows what it was asked
    } const cases[] = {
        // Fetch and place; the scan finds nothing; a sweep moves past the root; one without work.
        {"crawl-root-404.txt", 300, {{.path = "/", .status = 404, .reason = "Not Found"}}, 4},
        // Three new links; links to known pages, one over two lines; pages that misbehave
        // for a while and are tried again; a redirect loop; a binary file: none is lost.
        {"crawl-site.txt", 300,
         {{.path = "/", .body = "<title>Root</title><a href=\"a.html\"><a href=\"b.html\"><a href=\"c.html\"><p>end</p>"},
          {.path = "/a.html", .body = "<a href=\"/\"><a href=\"b\r\n.html\"><a href=\"flaky.html\"><a href=\"slow.html\">"
                                      "<a href=\"loop.html\"><a href=\"old.html\"><a href=\"pic.png\">."},
          {.path = "/b.html"},
          {.path = "/flaky.html", .body = "<title>Flaky</title>.", .fault = Fault::Reset, .strikes = 2},
          {.path = "/slow.html", .body = "<p>.", .fault = Fault::Stall, .strikes = 1},
          {.path = "/loop.html", .status = 302, .reason = "Found", .location = "/loop.html"},
          {.path = "/old.html", .body = "<p>.", .fault = Fault::NoStatusLine, .strikes = 1},
          {.path = "/pic.png", .body = std::string("\x89PNG\r\n\x1A\n\0<a href=\"ghost.html\">", 30)}},
         75},
        // The page limit: the link that finds the table full, and every later one, stay at the root.
        {"crawl-page-limit.txt", 3,
         {{.path = "/", .body = "<a href=\"p1.html\"><a href=\"p2.html\"><a href=\"p3.html\">."},
          {.path = "/p1.html", .body = "<a href=\"p2.html\">."}},
         22},
        // A site of today: an http start that moves to https, absolute links to the site
        // itself (any port, either scheme) and to other hosts, a directory without its
        // slash, and a redirect to another name of the same server, which is never asked.
        {"crawl-modern-site.txt", 300,
         {{.path = "/start", .status = 301, .reason = "Moved Permanently", .location = "https://{HTTPS}/"},
          {.path = "/", .body = "<title>Home</title><a href=\"https://{HTTPS}/about/\"><a href=\"HTTP://{HTTP}/plain.html\">"
                                "<a href=\"/docs\"><a href=\"https://localhost:{TLSPORT}/elsewhere.html\"><a href=\"/away\">"
                                "<a href=\"http://elsewhere.example/x/../../guide.html\"><a href=\"HTTPS://other.example/x.html\">."},
          {.path = "/about/", .body = "<title>About</title><a href=\"../docs/guide.html\"><a href=\"team.html#who\">."},
          {.path = "/about/team.html", .body = "<title>Team</title><a href=\"https://{HTTPS}/\">."},
          {.path = "/plain.html", .body = "<title>Plain</title><a href=\"about/team.html\">."},
          {.path = "/docs", .status = 301, .reason = "Moved Permanently", .location = "/docs/"},
          {.path = "/docs/", .body = "<title>Docs</title><a href=\"guide.html\"><a href=\"/\">."},
          {.path = "/docs/guide.html", .body = "<title>Guide</title><a href=\"../about/\">."},
          {.path = "/away", .status = 302, .reason = "Found", .location = "http://localhost:{PORT}/plain.html"}},
         106, "http://{HTTP}/start"},
        // A site behind a user name and password, given in the start URL: sent to the site's
        // host over https, never over http, nor to another host name; a link that names the
        // user is the same page as one that does not.
        {"crawl-credentials.txt", 300,
         {{.path = "/", .body = "<title>Private</title><a href=\"https://user@{HTTPS}/a.html\"><a href=\"a.html\">"
                                "<a href=\"http://{HTTP}/plain.html\"><a href=\"/away\">."},
          {.path = "/a.html", .body = "<title>A</title>."},
          {.path = "/away", .status = 302, .reason = "Found", .location = "https://user:secret@localhost:{TLSPORT}/"}},
         31, "https://user:secret@{HTTPS}/", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        LoopbackServer server;
        ASSERT_TRUE(server.enableTls("site.pem", "site.key") && server.start());
        for (Route route : c.site) {
            route.delayMs = 20;
            route.body = withPorts(route.body, server);
            route.location = withPorts(route.location, server);
            server.route(route);
        }
        if (c.credentials) server.requireCredentials("user", "secret");
        FailingClient client;
        client.setTrustedCertificates("site.pem");
        CountingBuilder builder;
        auto space = std::make_unique<Webspace>();
        space->httpClient = &client;
        space->nodeModels = &builder;
        space->maxPages = c.maxPages;
        startDebugLog();
        space->startCrawlAt(withPorts(c.start, server).data());
        space->paused = 0;
        // Every other step comes while the user has paused the crawl: it must change
        // nothing and ask nothing of the server. The pages after the cursor are asked
        // ahead, and every answer is slow, so that they come while the cursor works.
        int steps = 0;
        for (; !space->finished && steps < 1000; ++steps) {
            const std::string trace = readFile("debug.txt");
            const int32_t cursor = space->cursor, scanPos = space->pages[cursor].scanPos;
            client.waitForAnswers(5000);
            const size_t requests = server.requestCount();
            space->paused = 1;
            space->crawlStep();
            ASSERT_TRUE(readFile("debug.txt") == trace && space->cursor == cursor && space->pages[cursor].scanPos == scanPos);
            ASSERT_EQ(server.requestCount(), requests);
            space->paused = 0;
            workStep(*space, client);
        }
        EXPECT_TRUE(steps == c.steps && space->paused) << steps << " steps";
        std::string nodes = pageTable(*space);
        EXPECT_EQ(builder.built, placedPages(*space));  // every page placed has its model
        // Which scheme and host name each request went to, and with what credentials.
        if (c.start != "http://{HTTP}/") nodes += "\n== the requests\n" + server.requestLog();
        EXPECT_EQ(server.requestLog().find("localhost"), std::string::npos);  // never asked under another name
        const std::string trace = readFile("debug.txt");
        EXPECT_EQ((trace + nodes).find("secret"), std::string::npos);  // the password is nowhere
        // Pages asked ahead reach the server side by side, so in any order.
        expectGolden(std::string(LW_FIXTURES "/") + c.golden, trace + nodes, {server.port(), server.tlsPort()},
                     "== the requests");
        EXPECT_LE(server.mostConnectionsAtOnce(), 5);
    }
}

TEST_F(Crawl, ADelayedSiteCrawlsToTheSameTracePoliteWhileItsAnswersTravel) {
    // The fixture site of 35 pages, its answers slow as over a far network, or slower
    // for some pages than others. However the answers come, the trace is the one a fetch
    // that blocks writes; a step whose answer is on its way writes nothing. At most 5
    // connections are open at once, and a server that keeps them alive gets no more.
    struct Row { const char* what; int delayMs; std::vector<Route> slower; bool keepAlive; int mostAccepted; } const rows[] = {
        {"every answer 30 ms", 30, {}, false, 100},
        {"kept alive, one answer of 300 ms", 10, {{.path = "/products/index.html", .delayMs = 300}}, true, 5},
        {"kept alive, every answer 50 ms", 50, {}, true, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        LoopbackServer server;
        ASSERT_TRUE(server.start());
        server.serveDirectory(LW_FIXTURES "/site");
        server.delayEveryAnswer(row.delayMs);
        if (row.keepAlive) server.keepConnectionsAlive();
        for (Route route : row.slower) {
            route.body = readFile(LW_FIXTURES "/site" + route.path);
            server.route(route);
        }
        FailingClient client;
        auto space = std::make_unique<Webspace>();
        space->httpClient = &client;
        space->clock = monotonicMilliseconds;
        startDebugLog();
        space->startCrawlAt(server.url("/index.html").data());
        space->paused = 0;
        int waits = 0;
        for (int steps = 0; !space->finished && steps < 100000; ++steps) {
            const size_t traced = readFile("debug.txt").size();
            space->crawlStep();
            if (!space->waited) continue;
            ++waits;
            ASSERT_EQ(readFile("debug.txt").size(), traced) << "a step that waited wrote to the trace";
            client.waitForNetwork(20);
        }
        EXPECT_GT(waits, 0);
        expectGolden(LW_FIXTURES "/site-trace.txt", readFile("debug.txt"), {server.port()});
        EXPECT_LE(server.mostConnectionsAtOnce(), 5);
        EXPECT_LE(server.connectionsAccepted(), row.mostAccepted);
    }
}

TEST_F(Crawl, PagesThatCanNeverBeFetchedAreGivenUpAndTheCrawlIsDone) {
    // One page always resets after its head, one never answers, one stands on a server
    // whose certificate is not trusted; the pages around them answer. On the clock the
    // program uses, with a short span for the test.
    ASSERT_TRUE(makeCertificate("site") && makeCertificate("stranger"));
    LoopbackServer server, stranger;
    ASSERT_TRUE(server.enableTls("site.pem", "site.key") && stranger.enableTls("stranger.pem", "stranger.key"));
    ASSERT_TRUE(server.start() && stranger.start());
    const std::string strangerUrl = "https://127.0.0.1:" + std::to_string(stranger.tlsPort()) + "/";
    server.route({.path = "/", .body = "<title>Root</title><a href=\"reset.html\"><a href=\"silent.html\"><a href=\"" +
                                       strangerUrl + "\"><a href=\"a.html\">."});
    server.route({.path = "/reset.html", .body = "<title>Never</title>.", .fault = Fault::Reset});
    server.route({.path = "/silent.html", .fault = Fault::NeverAnswer});
    server.route({.path = "/a.html", .body = "<title>A</title><a href=\"b.html\">."});
    server.route({.path = "/b.html", .body = "<title>B</title>."});
    FailingClient client;  // waits one second where the program waits five
    client.setTrustedCertificates("site.pem");
    CountingBuilder builder;
    auto space = std::make_unique<Webspace>();
    space->httpClient = &client;
    space->nodeModels = &builder;
    space->clock = monotonicMilliseconds;
    space->giveUpMs = 2500;  // the reset page is tried at 0, 1 and 3 s, the silent one at 0 and 2 s
    startDebugLog();
    space->startCrawlAt(server.url("/").data());
    space->paused = 0;
    const auto start = std::chrono::steady_clock::now();
    while (!space->finished && std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
        space->crawlSteps(INT32_MAX, monotonicMilliseconds() + 10);
        if (space->networkStep) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(space->finished);
    EXPECT_EQ(builder.built, placedPages(*space));
    expectGolden(LW_FIXTURES "/crawl-given-up.txt", readFile("debug.txt") + pageTable(*space),
                 {server.port(), server.tlsPort(), stranger.tlsPort()});
}

static uint32_t fakeNowMs = 0;

TEST_F(Crawl, AFailingPageIsTriedAfterGrowingPausesUntilItIsGivenUp) {
    LoopbackServer server;
    ASSERT_TRUE(server.start());
    using Step = FailingClient::Step;
    // Each row: the page, where its fetch fails, the span it may keep failing, the
    // seconds of its tries in the first 100 s, whether it was given up, and the seconds
    // from 0.5 to which the user paused the crawl, if at all.
    struct Row {
        std::string url; Step failAt; uint32_t giveUpMs; std::vector<uint32_t> triedAt; bool givenUp; uint32_t pausedUntil = 0;
    } const rows[] = {
        {server.url("/"), Step::Open, kGiveUpMs, {0, 1, 3, 7, 15, 31}, true},
        // A pause is no failing time: the page still gets all its tries after it.
        {server.url("/"), Step::Open, kGiveUpMs, {0, 60, 62, 66, 74, 90}, true, 60},
        {server.url("/"), Step::Open, 2500, {0, 1, 3}, true},
        // Tries go on while the span lasts, the pause doubling up to 30 s, across the clock's wrap too.
        {server.url("/"), Step::Open, 200000, {0, 1, 3, 7, 15, 31, 61, 91}, false},
        // No later try could change these: given up at once.
        {"ftp://127.0.0.1/", Step::None, kGiveUpMs, {0}, true},
        {"no address", Step::None, kGiveUpMs, {0}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.url + " within " + std::to_string(row.giveUpMs) + " ms");
        FailingClient client;
        client.failAt = row.failAt;
        CountingBuilder builder;
        auto space = std::make_unique<Webspace>();
        space->httpClient = &client;
        space->nodeModels = &builder;
        space->clock = [] { return fakeNowMs; };
        space->giveUpMs = row.giveUpMs;
        space->paused = 0;
        for (int i = 0; i < 2 * kPageSlots; ++i) space->crawlStep();  // without a root the cursor stays in the table
        startDebugLog();
        space->findOrAdd(row.url.c_str(), -1);
        std::vector<uint32_t> triedAt;
        for (uint32_t ms = 0; ms <= 100000 && !space->finished; ms += 100) {
            const int opens = client.opens;
            fakeNowMs = 0xFFFFF000u + ms;
            space->paused = ms >= 500 && ms < row.pausedUntil * 1000;
            space->crawlStep();
            if (client.opens != opens) triedAt.push_back(ms / 1000);
            ASSERT_EQ(space->cursor, 0);
        }
        EXPECT_EQ(triedAt, row.triedAt);
        // Given up, the page is done, placed and red, with its last failure; the crawl ends as usual.
        const PageNode& page = space->pages[0];
        EXPECT_EQ(page.givenUp, row.givenUp);
        EXPECT_EQ(space->finished, row.givenUp);
        EXPECT_EQ(page.state, row.givenUp ? PageState::Done : PageState::Queued);
        EXPECT_TRUE(page.statusCode == 0 && std::strcmp(page.message, "No Errors") != 0 && builder.built == row.givenUp);
        EXPECT_EQ(readFile("debug.txt").find("gave up on") != std::string::npos, row.givenUp);
        if (row.givenUp) continue;
        // Once the page answers the crawl goes on at once, and the next failure starts afresh.
        client.failAt = Step::None;
        fakeNowMs += 30000;
        for (int i = 0; i < 4; ++i) workStep(*space, client);
        EXPECT_TRUE(space->finished && space->retryDelayMs == 0 && !page.givenUp);
    }
}

static uint32_t tickMs = 0;  // how far the fake clock moves on at each reading
static uint32_t tickingClock() { return fakeNowMs += tickMs; }

TEST_F(Crawl, AFramesStepsStopAtTheLimitAfterOneFetchAndAtTheDeadline) {
    LoopbackServer server;
    ASSERT_TRUE(server.start());
    // The root: six tags before its one link, then a byte: nine scan steps (a tag each,
    // the byte, and the last finding nothing left). a.html fails once, then answers.
    server.route({.path = "/", .body = "<p>1<p>2<p>3<p>4<p>5<p>6<a href=\"a.html\">."});
    server.route({.path = "/a.html", .body = "<p>.", .fault = Fault::Reset, .strikes = 1});
    FailingClient client;
    auto space = std::make_unique<Webspace>();
    space->httpClient = &client;
    space->clock = tickingClock;
    startDebugLog();
    space->findOrAdd(server.url("/").c_str(), -1);
    struct Row { const char* what; uint8_t paused; int32_t limit; uint32_t tick, skipMs; int32_t steps, cursor; PageState state; int opens; };
    // Before each frame the answers asked so far have come, as they would over the frames
    // a fetch takes; a step that finds the cursor's answer still on its way ends the frame.
    const Row rows[] = {
        {"paused: nothing", 1, 16, 0, 0, 0, 0, PageState::Queued, 0},
        {"the root asked: the frame waits on it", 0, 16, 0, 0, 1, 0, PageState::Queued, 0},
        {"its answer here: the fetch ends the frame", 0, 16, 0, 0, 1, 0, PageState::Fetched, 1},
        {"three tags", 0, 3, 0, 0, 3, 0, PageState::Fetched, 1},
        {"the clock reaches the deadline after five readings", 0, INT32_MAX, 1, 0, 5, 0, PageState::Fetched, 1},
        {"the last scan, the link (a.html asked ahead), no link left, the move, a.html's answer on its way", 0,
         INT32_MAX, 0, 0, 5, 1, PageState::Queued, 1},
        {"a.html's failed fetch", 0, INT32_MAX, 0, 0, 1, 1, PageState::Queued, 2},
        {"its retry not yet due: the frame waits on it", 0, INT32_MAX, 0, 0, 1, 1, PageState::Queued, 2},
        {"the retry asked: the frame waits on it", 0, INT32_MAX, 0, 2000, 1, 1, PageState::Queued, 2},
        {"the retry, which answers", 0, INT32_MAX, 0, 0, 1, 1, PageState::Fetched, 3},
        {"its scan of three steps, three moves to the end", 0, INT32_MAX, 0, 0, 6, 0, PageState::Done, 3},
        {"finished: nothing", 0, INT32_MAX, 0, 0, 0, 0, PageState::Done, 3},
    };
    for (const Row& row : rows) {
        ASSERT_TRUE(client.waitForAnswers(5000));
        space->paused = row.paused;
        tickMs = row.tick;
        fakeNowMs += row.skipMs;
        const int32_t steps = space->crawlSteps(row.limit, fakeNowMs + 5);
        EXPECT_TRUE(steps == row.steps && space->cursor == row.cursor && space->pages[space->cursor].state == row.state &&
                    client.opens == row.opens)
            << row.what << ": " << steps << " steps, cursor " << space->cursor << " "
            << kStateNames[static_cast<int>(space->pages[space->cursor].state)] << ", " << client.opens << " fetches";
    }
    EXPECT_TRUE(space->finished);
}
