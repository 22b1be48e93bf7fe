// The connectivity probe, its message boxes, and the size query, against
// real servers on loopback.

#include "CatalogueFixture.h"

#include "engine/net/NetworkMonitor.h"

#include <chrono>

using namespace engine;
using namespace std::chrono_literals;

namespace {

// Each test writes its files to a content server, starts the app, brings about one condition by a
// fault, an address or an override, and then checks the reported result together with the requests
// the servers counted and the lines logged. The probe has two stages, the public site or the
// system's own reading first and the content server second, so the request counts show which stage
// ended it. Tests that loop over cases share one app and one pair of servers, so faults, counts
// and log left by one round must be reset before the next.
class NetworkProbeTest : public CatalogueFixture {};

struct StatusCase {
    const char* what;
    // Runs before Start, so it can change the addresses the app is given as well as the state of
    // the servers.
    std::function<void(CatalogueFixture&, ContentAddresses&)> arrange;
    const char* status;
    bool contentAsked; // whether the catalogue request reached the content server
};

// An HTTP error from the public site counts as no internet, just like a closed port. contentAsked
// follows the server's own count for booksData.json, so it is also false where the second stage
// fails without such a request: CatalogueMissing asks for absent.json, and a stopped server counts
// nothing.
const StatusCase kStatusCases[] = {
    {"BothAnswer", [](CatalogueFixture&, ContentAddresses&) {}, "connected", true},
    {"PublicSiteUnreachable",
     [](CatalogueFixture&, ContentAddresses& s) { s.publicProbeURL = ClosedPortUrl(); }, "no internet",
     false},
    {"PublicSiteAnswers500",
     [](CatalogueFixture& t, ContentAddresses&) { t.site->SetFault("index.html", {.status = 500}); },
     "no internet", false},
    {"Catalogue404",
     [](CatalogueFixture& t, ContentAddresses&) { t.content->SetFault("booksData.json", {.status = 404}); },
     "no server", true},
    {"Catalogue500",
     [](CatalogueFixture& t, ContentAddresses&) { t.content->SetFault("booksData.json", {.status = 500}); },
     "no server", true},
    {"CatalogueMissing",
     [](CatalogueFixture&, ContentAddresses& s) { s.downloadURL = s.urlVideoWebPath + "absent.json"; },
     "no server", false},
    {"ContentServerDown", [](CatalogueFixture& t, ContentAddresses&) { t.content->Stop(); }, "no server",
     false},
    {"NoDownloadURL", [](CatalogueFixture&, ContentAddresses& s) { s.downloadURL = ""; }, "no server", false},
};

// CatalogueFixture is already a test class, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second test base.
class ProbeStatusTest : public CatalogueFixture, public ::testing::WithParamInterface<StatusCase> {};

} // namespace

TEST_P(ProbeStatusTest, StatusFollowsWhichOfTheTwoAnswers) {
    const StatusCase& c = GetParam();
    // An empty list is enough, as the second stage depends on the answer's status and not on any
    // book.
    content.Write("booksData.json", "[]");
    ContentAddresses s = Settings();
    // Has to come before Start, which takes the addresses from s.
    c.arrange(*this, s);
    Start(s);
    ASSERT_EQ(content->TotalRequestCount(), 0u); // a fresh install asks nothing by itself

    // Comparing optionals makes a probe that reported nothing fail as a mismatch instead of
    // reading an empty value.
    EXPECT_EQ(Probe(), std::optional<std::string>(c.status));
    const std::string status = c.status;
    EXPECT_EQ(dd->InternetAvailable(), status == "connected");
    EXPECT_EQ(content->RequestCount("booksData.json"), c.contentAsked ? 1u : 0u);
    // The check above counts the catalogue alone; this one rules out a request for any other file
    // once the first stage has failed.
    if (status == "no internet") {
        EXPECT_EQ(content->TotalRequestCount(), 0u);
    }
    EXPECT_TRUE(h.Log().Has(eLogLevel::Info, "Checking internet connection....."));
    // The True or False in the log speaks of the first stage only. Catalogue404 ends as "no
    // server" and still expects "Internet available: True" and the line about checking the server.
    const bool publicOk = status != "no internet";
    EXPECT_TRUE(
        h.Log().Has(eLogLevel::Info, std::string("Internet available: ") + (publicOk ? "True" : "False")));
    EXPECT_EQ(h.Log().Has(eLogLevel::Info, "Internet available, checking server..."), publicOk);
    // Both failures log this same prefix, so it is expected for "no server" as well, even though
    // the internet was found.
    EXPECT_EQ(h.Log().HasContaining(eLogLevel::Info, "No internet connection! "), status != "connected");
    // The probe shows nothing by itself.
    EXPECT_TRUE(OpenBoxes().empty());
    EXPECT_FALSE(app->loadingPanel);
}

// The name of each case becomes part of a test name, so it must be unique and hold no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, ProbeStatusTest, ::testing::ValuesIn(kStatusCases),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(NetworkProbeTest, TheLoadingPanelIsOpenWhileProbingAndClosedAfter) {
    content.Write("booksData.json", "[]");
    // Holds the first stage open long enough to look at the panel, yet far below the three-second
    // time-out, so the probe still succeeds.
    site->SetFault("index.html", {.stall = 300ms});
    Start();
    // Shared with the callback, so the string outlives this function's scope if the assertion
    // below returns while the task is still running.
    auto status = std::make_shared<std::string>();
    auto handle =
        dd->StartTask(dd->CheckInternetConnection(true, [status](const std::string& s) { *status = s; }));
    // One step gets the probe under way while the site is still holding back its answer.
    h.Step();
    EXPECT_TRUE(app->loadingPanel); // the plain panel
    EXPECT_FALSE(app->panel);
    ASSERT_TRUE(RunUntil([&] { return handle.IsDone(); }));
    EXPECT_EQ(*status, "connected");
    // The panel is looked at after one more step, not in the step in which the task ended.
    h.Step();
    EXPECT_FALSE(app->loadingPanel);
}

TEST_F(NetworkProbeTest, AStageThatNeverAnswersTimesOut) {
    content.Write("booksData.json", "[]");
    Start();
    // Each stage waits three seconds in the app (bench/Timeouts measures
    // that); here a short wait shows what a time-out leads to.
    EXPECT_EQ(dd->probeTimeoutSeconds, 3.0);
    // Changed only after the default has been checked, and before the first probe.
    dd->probeTimeoutSeconds = 0.2;
    struct Case {
        const char* what;
        bool siteStalls; // else the content server stalls
        const char* status;
    } cases[] = {
        {"the public site stalls", true, "no internet"},
        {"the content server stalls", false, "no server"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both faults are set in every round, because the 0ms has to replace the stall left by the
        // round before. A stall of 15 seconds against a time-out of 0.2 leaves no doubt which
        // comes first.
        site->SetFault("index.html", {.stall = c.siteStalls ? 15s : 0ms});
        content->SetFault("booksData.json", {.stall = c.siteStalls ? 0ms : 15s});
        content->ResetRequestCounts();
        // Without this the "timed out" line of the first round would satisfy the check in the
        // second.
        h.Log().Clear();
        EXPECT_EQ(Probe(), std::optional<std::string>(c.status));
        EXPECT_TRUE(h.Log().HasContaining(eLogLevel::Info, "timed out"));
        EXPECT_TRUE(h.Log().Has(eLogLevel::Info,
                                std::string("Internet available: ") + (c.siteStalls ? "False" : "True")));
        EXPECT_FALSE(dd->InternetAvailable());
        // The content server is asked only after the public site answered.
        EXPECT_EQ(content->RequestCount("booksData.json"), c.siteStalls ? 0u : 1u);
        EXPECT_TRUE(OpenBoxes().empty());
    }
}

TEST_F(NetworkProbeTest, ConnectionErrorBoxesNameWhatIsMissing) {
    Start();
    struct Case {
        const char* status;
        const char* message; // nullptr: no box
    };
    // A status outside the two known failures, an empty one included, brings up no box at all.
    const Case cases[] = {
        {"no internet", "no_internet_access_text"},
        {"no server", "no_server_connection_text"},
        {"connected", nullptr},
        {"No Internet", nullptr}, // compared exactly
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // Counts the calls instead of noting that one happened, so a callback run twice fails too.
        int closed = 0;
        dd->ShowInternetConnectionError(c.status, [&closed] { ++closed; });
        h.Step();
        if (!c.message) {
            EXPECT_TRUE(OpenBoxes().empty());
            // With no box to close, the callback must not be run in its place.
            EXPECT_EQ(closed, 0);
            continue;
        }
        // Ends the test here if there is no box, since the lines below use the pointer without a
        // check.
        ASSERT_EQ(OpenBoxes().size(), 1u);
        MessageBox* box = NewestBox();
        EXPECT_TRUE(BoxShows(box, "error_text", T(c.message)));
        EXPECT_EQ(box->buttonText->GetText(), T("ok"));
        EXPECT_FALSE(box->buttonTwoObj->ActiveSelf());
        h.Click(box->buttonOne->GetNode());
        EXPECT_EQ(closed, 1);
        // The next case relies on this as well: it counts open boxes from zero.
        EXPECT_TRUE(OpenBoxes().empty());
    }
}

namespace {

struct SizeCase {
    const char* what;
    std::vector<std::string> names;
    // Runs after Start, unlike the one in StatusCase, so it acts on servers the app already knows.
    std::function<void(NetworkProbeTest&)> arrange;
    // The sum of the lengths in bytes, or -1 when the query failed; a partial sum is never
    // expected.
    std::int64_t total;
    // Only the names listed here are checked; a file left out may have been asked or not.
    std::vector<std::pair<std::string, std::size_t>> requests; // name -> requests it got
    const char* log = nullptr;                                 // a line fragment the failure logs
};

} // namespace

TEST_F(NetworkProbeTest, SizeQueryTotalsTheFilesOneAtATime) {
    // The three sizes share no digit position, so a total tells which files were counted: 321000
    // is all of them, 301000 is all but two.jpg.
    content.Write("one.jpg", std::string(1000, 'a'));
    content.Write("two.jpg", std::string(20000, 'b'));
    content.Write("three.jpg", std::string(300000, 'c'));
    const std::vector<std::string> three = {"one.jpg", "two.jpg", "three.jpg"};
    // The order shows in the failing cases: when the second file fails, three.jpg must have had no
    // request. A missing Content-Length is no failure; that file adds 0 and the query goes on to
    // the third.
    const std::vector<SizeCase> cases = {
        {"empty list", {}, [](NetworkProbeTest&) {}, 0, {}},
        {"three files",
         three,
         [](NetworkProbeTest&) {},
         321000,
         {{"one.jpg", 1}, {"two.jpg", 1}, {"three.jpg", 1}}},
        {"second missing",
         {"one.jpg", "absent.jpg", "three.jpg"},
         [](NetworkProbeTest&) {},
         -1,
         {{"one.jpg", 1}, {"absent.jpg", 1}, {"three.jpg", 0}}},
        {"second answers 500",
         three,
         [](NetworkProbeTest& t) { t.content->SetFault("two.jpg", {.status = 500}); },
         -1,
         {{"one.jpg", 1}, {"two.jpg", 1}, {"three.jpg", 0}}},
        {"no Content-Length counts 0",
         three,
         [](NetworkProbeTest& t) { t.content->SetFault("two.jpg", {.omitContentLength = true}); },
         301000,
         {{"three.jpg", 1}}},
        {"a Content-Length that is no number",
         three,
         [](NetworkProbeTest& t) { t.content->SetFault("two.jpg", {.contentLengthText = "12abc"}); },
         -1,
         {{"three.jpg", 0}},
         "Error While Getting Length: bad Content-Length '12abc'"},
        {"server down", three, [](NetworkProbeTest& t) { t.content->Stop(); }, -1, {}},
    };
    Start();
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Faults stay set until cleared, and a stopped server stays down, so both are undone
        // before the case arranges its own.
        content->ClearFaults();
        if (!content->IsRunning()) {
            ASSERT_TRUE(content->Start());
        }
        c.arrange(*this);
        // Follows arrange and comes right before the query, so the counts and the log below belong
        // to this case alone.
        content->ResetRequestCounts();
        h.Log().Clear();
        // Keeps every report, so the size check below proves that the callback ran exactly once,
        // on failure too.
        auto reports = std::make_shared<std::vector<std::int64_t>>();
        auto handle = dd->StartTask(
            dd->GetFilesSize(c.names, [reports](std::int64_t total) { reports->push_back(total); }));
        ASSERT_TRUE(RunUntil([&] { return handle.IsDone(); }));
        ASSERT_EQ(reports->size(), 1u);
        EXPECT_EQ(reports->front(), c.total);
        for (const auto& [name, count] : c.requests)
            EXPECT_EQ(content->RequestCount(name), count) << name;
        // For an empty list the 0 must come without asking the server anything.
        if (c.names.empty()) {
            EXPECT_EQ(content->TotalRequestCount(), 0u);
        }
        // A case without a fragment of its own is held to the prefix that its failure line begins
        // with.
        if (c.total == -1) {
            EXPECT_TRUE(
                h.Log().HasContaining(eLogLevel::Info, c.log ? c.log : "Error While Getting Length: "));
        }
    }
}

namespace {

struct SystemCase {
    const char* what;
    // An empty optional means no override of that reading.
    std::optional<eNetworkReachability> reachability;
    std::optional<eNetworkConnectivity> connectivity;
    bool serverStopped;
    const char* status;
    const char* message; // the box ShowInternetConnectionError shows; nullptr: none
    bool serverAsked;    // whether the content server heard anything
};

// CaptivePortal and OnlyThisMachine end in the same status but show different messages. In
// StoppedServerOnAWorkingNetwork serverAsked is false because a stopped server hears nothing, not
// because the stage was skipped.
const SystemCase kSystemCases[] = {
    {"StoppedServerOnAWorkingNetwork", std::nullopt, eNetworkConnectivity::Full, true, "no server",
     "no_server_connection_text", false},
    {"LimitedNetworkStillAsksTheServer", std::nullopt, eNetworkConnectivity::Limited, false, "connected",
     nullptr, true},
    {"CaptivePortal", std::nullopt, eNetworkConnectivity::Portal, false, "no internet", "captive_portal_text",
     false},
    {"OnlyThisMachine", std::nullopt, eNetworkConnectivity::Local, false, "no internet",
     "no_internet_access_text", false},
    {"NetworkSwitchedOff", eNetworkReachability::NotReachable, std::nullopt, false, "no internet",
     "no_internet_access_text", false},
    {"CarrierData", eNetworkReachability::ReachableViaCarrierDataNetwork, std::nullopt, false, "connected",
     nullptr, true},
};

class SystemConnectivityTest : public CatalogueFixture, public ::testing::WithParamInterface<SystemCase> {
  public:
    // The overrides are static and outlive the test object; left set, they would steer the tests
    // that run later in the same process.
    void TearDown() override {
        NetworkMonitor::SetOverride(std::nullopt);
        NetworkMonitor::SetConnectivityOverride(std::nullopt);
    }
};

} // namespace

// Without a public site to ask, the system's own reading of the network
// decides whether there is internet; only then is the content server asked,
// by a HEAD of the catalogue that brings no body.
TEST_P(SystemConnectivityTest, TheSystemIsAskedFirstThenTheContentServer) {
    const SystemCase& c = GetParam();
    content.Write("booksData.json", "[]");
    ContentAddresses s = Settings();
    s.publicProbeURL = "";
    NetworkMonitor::SetOverride(c.reachability);
    NetworkMonitor::SetConnectivityOverride(c.connectivity);
    // Set before Start, so the app comes up in Uzbek and the messages are checked in that
    // language.
    SystemInfo::SetLanguageOverride(SystemInfo::LanguageFromLocale("uz_UZ"));
    Start(s);
    ASSERT_EQ(loc->CurrentLanguage(), Language::Uzbek);
    if (c.serverStopped)
        content->Stop();
    EXPECT_EQ(Probe(), std::optional<std::string>(c.status));
    EXPECT_EQ(dd->InternetAvailable(), std::string(c.status) == "connected");
    EXPECT_EQ(content->TotalRequestCount() > 0, c.serverAsked);
    EXPECT_EQ(site->TotalRequestCount(), 0u) << "no public site was named";
    EXPECT_TRUE(content.Gets("booksData.json").empty()) << "the probe sends no GET";
    EXPECT_EQ(dd->CaptivePortal(), c.connectivity == eNetworkConnectivity::Portal);

    // The call is given the status alone, so the text that sets a captive portal apart must come
    // from connectivity known apart from it. The probe therefore has to run first.
    dd->ShowInternetConnectionError(c.status, nullptr);
    h.Step();
    if (!c.message) {
        EXPECT_TRUE(OpenBoxes().empty());
        return;
    }
    ASSERT_EQ(OpenBoxes().size(), 1u);
    EXPECT_TRUE(BoxShows(NewestBox(), "error_text", T(c.message))) << NewestBox()->messageText->GetText();
    // The line above compares the box with whatever T returns; this one makes sure that it
    // returned some text.
    EXPECT_FALSE(T(c.message).empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, SystemConnectivityTest, ::testing::ValuesIn(kSystemCases),
                         [](const auto& info) { return std::string(info.param.what); });

// The server stage is a HEAD: a probe of a big catalogue costs no body.
TEST_F(NetworkProbeTest, TheServerStageAsksForTheCatalogueWithoutItsBody) {
    // Spaces inside the brackets keep this valid JSON, an empty list of 200002 bytes.
    content.Write("booksData.json", "[" + std::string(200000, ' ') + "]");
    Start();
    EXPECT_EQ(Probe(), std::optional<std::string>("connected"));
    const auto lines = content.Lines();
    ASSERT_EQ(lines.size(), 1u);
    // Finding the text at position 0 is a test of how the line starts; the byte count after the
    // status is left open.
    EXPECT_EQ(lines[0].rfind("content-server: HEAD /public/files/booksData.json 200", 0), 0u) << lines[0];
    EXPECT_TRUE(content.Gets("booksData.json").empty());
}
