// linkweave-crawl end to end, against whole sites served on 127.0.0.1.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "support/LoopbackServer.h"
#include "support/TestSupport.h"

struct ToolRun {
    int exitCode;
    std::string errors;  // what the tool wrote on standard error
    std::string output;  // and on standard output
};

// Runs linkweave-crawl with the given options in the current directory, for 60 s at
// most, with the environment changed as `environment` says (arguments of env).
static ToolRun runTool(const std::string& options = "", const std::string& environment = "") {
    const int status = std::system(("env " + environment + " timeout -s KILL 60 " LW_CRAWL_TOOL " " + options +
                                    " 2>stderr.txt >stdout.txt").c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile("stderr.txt"), readFile("stdout.txt")};
}

using CrawlTool = TempDirTest;

TEST_F(CrawlTool, CrawlsTheFixtureSiteToDoneWithTheExpectedTrace) {
    LoopbackServer server;
    ASSERT_TRUE(server.start());
    server.serveDirectory(LW_FIXTURES "/site");
    writeFile("settings.txt", server.url("/index.html") + ",1,3,2,0,\n");
    const ToolRun run = runTool();
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_NE(run.errors.find("pages fetched"), std::string::npos) << run.errors;
    expectGolden(LW_FIXTURES "/site-trace.txt", readFile("debug.txt"), {server.port()});
}

TEST_F(CrawlTool, EndsWithItsExitStatusAndSaysWhy) {
    LoopbackServer server, closed;
    ASSERT_TRUE(server.start() && closed.start());
    closed.stop();  // refuses connections from now on
    std::string links;
    for (int i = 0; i < 150; ++i) links += "<a href=\"p" + std::to_string(i) + ".html\">";
    server.route({.path = "/", .body = links + "."});
    server.route({.path = "/broken/", .body = "<a href=\"reset.html\"><a href=\"fine.html\">."});
    server.route({.path = "/broken/reset.html", .body = "<p>.", .fault = Fault::Reset});
    server.route({.path = "/broken/fine.html", .body = "<title>Fine</title>."});
    server.route({.path = "/gone", .status = 410, .reason = "Gone"});
    const std::string failing = closed.url("/"), escaped = server.url("/\x1B[31mred");
    // Each row: settings.txt (a FIFO for "FIFO"), the options, whether debug.txt cannot be written,
    // the exit status, what it says.
    struct Case { std::string settings, options; bool unwritable; int exitCode; std::string says; } const cases[] = {
        // Pages digit 0: at most 100 pages. Blanks between the fields are ignored.
        {server.url("/") + " , 0 , 0 , 0 , 1 ,\n", "", false, 0, "100 pages fetched (99 not found)"},
        {"", "", false, 2, "no initial URL"},
        {"FIFO", "", false, 2, "linkweave-crawl: settings.txt is a FIFO, not a settings file: it is not read\n"},
        {failing + ",1,3,0,0,", "--frobnicate", false, 2, "unknown option --frobnicate"},
        // A page that keeps failing is given up and the crawl goes on; only the start page's ends it so.
        {server.url("/broken/") + ",1,3,0,0,", "--give-up 1", false, 0, "gave up on " + server.url("/broken/reset.html") +
         ": InternetReadFile() failed: didn't get page: Recv failure: Connection reset by peer\nCrawled " + server.url("/broken/") +
         ": 2 pages fetched (0 not found), 1 given up, 2 failed fetches"},
        {failing + ",1,3,0,0,", "--give-up 1", false, 3, "gave up on " + failing + ": HttpSendRequest() failed: Couldn't connect to server"},
        {server.url("/gone") + ",1,3,0,0,", "", false, 4, "the start page was answered 410 Gone\n"},
        {escaped + ",1,3,0,0,", "", true, 4, "Crawled " + server.url("/\\x1B[31mred") + ": 1 pages fetched (1 not found)"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all("debug.txt");
        if (c.unwritable) std::filesystem::create_directory("debug.txt");
        std::filesystem::remove("settings.txt");
        if (c.settings == "FIFO") {
            mkfifo("settings.txt", 0644);
        } else {
            writeFile("settings.txt", c.settings);
        }
        const ToolRun run = runTool(c.options);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.options << ": " << run.errors;
        EXPECT_NE(run.errors.find(c.says), std::string::npos) << c.options << ": " << run.errors;
        // A trace is not emptied for nothing, nor claimed when it could not be written.
        EXPECT_EQ(access("debug.txt", F_OK) == 0, c.exitCode != 2 || c.unwritable);
        EXPECT_EQ(run.errors.find("Trace in debug.txt.") != std::string::npos, c.exitCode != 2 && !c.unwritable) << run.errors;
    }
    EXPECT_EQ(server.requestCount(), 106u);
}

TEST_F(CrawlTool, TakesItsStartUrlOnTheCommandLineAndNeverShowsThePassword) {
    LoopbackServer server;
    ASSERT_TRUE(makeCertificate("site") && server.enableTls("site.pem", "site.key") && server.start());
    server.requireCredentials("user", "secret");
    const std::string port = std::to_string(server.tlsPort());
    server.route({.path = "/", .body = "<a href=\"a.html\"><a href=\"https://user@127.0.0.1:" + port + "/a.html\"><a href=\"/away\">."});
    server.route({.path = "/a.html", .body = "<title>A</title>."});
    server.route({.path = "/away", .status = 302, .reason = "Found", .location = "https://user:secret@localhost:" + port + "/"});
    writeFile("settings.txt", "http://127.0.0.1:1/,1,3,2,0,\n");  // never read while a URL is given
    const std::string site = "https://user:secret@127.0.0.1:" + port + "/";
    const std::string trusted = "-u CURL_CA_BUNDLE SSL_CERT_FILE=site.pem", system = "-u CURL_CA_BUNDLE -u SSL_CERT_FILE -u SSL_CERT_DIR";
    // Each row: the environment, the command line, the exit status, what it says.
    struct Case { std::string environment, options; int exitCode; std::string says; } const cases[] = {
        {trusted, site + " --pages 100 --graph g.json", 0, "Crawled https://127.0.0.1:" + port + "/: 3 pages fetched (1 not found)"},
        // The system's store does not know the site's certificate: no later try could help, so the page is given up at once.
        {system, site, 3, "gave up on https://127.0.0.1:" + port + "/: HttpSendRequest() failed: SSL certificate problem: self-signed certificate"},
        {"", "--version", 0, "linkweave-crawl " LW_VERSION "\n"},
        {"", "ftp://user:secret@127.0.0.1/", 2, "the URL must begin with http:// or https://"},
        {"", site + " " + site, 2, "more than one URL given"},
        {"", site + " --pages 150", 2, "--pages 150: not 100, 200 or 300"},
        {"", "--pages 100", 2, "--pages goes with a URL"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all("debug.txt");
        std::filesystem::remove_all("g.json");
        const ToolRun run = runTool(c.options, c.environment);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.options << ": " << run.errors;
        EXPECT_NE((run.errors + run.output).find(c.says), std::string::npos) << c.options << ": " << run.errors << run.output;
        for (const char* file : {"stderr.txt", "stdout.txt", "debug.txt", "g.json"}) {
            EXPECT_EQ(readFile(file).find("secret"), std::string::npos) << c.options << ": " << file;
        }
        if (&c != &cases[0]) continue;
        // It wrote the trace and the graph, and nothing else; settings.txt is as it was.
        std::set<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(".")) files.insert(entry.path().filename());
        EXPECT_EQ(files, (std::set<std::string>{"debug.txt", "g.json", "settings.txt", "site.key", "site.pem", "stderr.txt", "stdout.txt"}));
        EXPECT_EQ(readFile("settings.txt"), "http://127.0.0.1:1/,1,3,2,0,\n");
        // Every request carried the credentials, none went to another name of the server
        // (the two pages after the root are asked side by side, in either order).
        std::multiset<std::string> requests;
        std::istringstream log(server.requestLog());
        for (std::string line; std::getline(log, line);) requests.insert(line);
        EXPECT_EQ(requests, (std::multiset<std::string>{"https 127.0.0.1:" + port + " GET / with credentials",
                                                        "https 127.0.0.1:" + port + " GET /a.html with credentials",
                                                        "https 127.0.0.1:" + port + " GET /away with credentials"}));
    }
    // What other users can read of the running tool's command line loses the password at
    // once, however long it is beside the rest of the URL.
    const int pid = std::atoi(commandOutput(LW_CRAWL_TOOL " https://user:" + std::string(40, 'x') +
                                            "secret@127.0.0.1:1/ --give-up 5 >/dev/null 2>&1 & echo $!").c_str());
    const std::string cmdline = "/proc/" + std::to_string(pid) + "/cmdline";
    EXPECT_TRUE(waitUntil([&] { return readFile(cmdline).find("https://127.0.0.1:1/") != std::string::npos &&
                                       readFile(cmdline).find("secret") == std::string::npos; }));
    ::kill(pid, SIGTERM);
}

TEST_F(CrawlTool, CtrlCEndsTheCrawlWithItsSummaryAndGraphs) {
    LoopbackServer server;
    ASSERT_TRUE(server.start());
    server.route({.path = "/", .body = "<title>Root</title><a href=\"silent.html\">."});
    server.route({.path = "/silent.html", .fault = Fault::NeverAnswer});
    // The tool as a child of the test's own, so that its exit status can be read.
    const std::string url = server.url("/");
    const char* const argv[] = {LW_CRAWL_TOOL, url.c_str(), "--graph", "g.json", nullptr};
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, LW_CRAWL_TOOL, &files, nullptr, const_cast<char* const*>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&files);
    // Ctrl-C while the fetch of the silent page waits for its answer.
    EXPECT_TRUE(waitUntil([&] { return server.lastRequest().find("GET /silent.html") != std::string::npos; }));
    const auto interruptedAt = std::chrono::steady_clock::now();
    ::kill(pid, SIGINT);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    std::printf("Ctrl-C to exit: %.2f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - interruptedAt).count());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << status;
    const std::string errors = readFile("stderr.txt");
    EXPECT_NE(errors.find("linkweave-crawl: interrupted\nCrawled " + url +
                          ": 1 pages fetched (0 not found), 0 given up, 1 failed fetches, "), std::string::npos) << errors;
    EXPECT_NE(errors.find("Graph in g.json."), std::string::npos) << errors;
    EXPECT_NE(readFile("g.json").find("\"title\": \"Root\""), std::string::npos) << readFile("g.json");  // what was crawled
    // The fetch in progress ended because of Ctrl-C, not at its time-out.
    const std::string trace = readFile("debug.txt");
    EXPECT_NE(trace.find("/silent.html\nOK\nHttpSendRequest() failed: interrupted\nOK\n"), std::string::npos) << trace;
}
