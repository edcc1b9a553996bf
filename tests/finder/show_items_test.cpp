// Showing a file selected in the file manager, against a fake file manager
// on a private bus: the call it gets, the folder opened instead when it
// refuses, is absent or there is no bus, the log when nothing works, and a
// caller that never waits for the answer.
#include "finder/show_items.hpp"

#include <stdlib.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "diag/diag.hpp"
#include "finder/finder.hpp"
#include "support/sandbox.hpp"

// POSIX leaves the declaration of this variable to the program. It hands the test's own
// environment on to dbus-daemon.
extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace show = finder::show_items;
using namespace std::chrono_literals;

// A message bus of the test's own: no service files, so nothing is started
// on demand, and nothing of the machine's session answers.
class PrivateBus {
public:
    // Starts dbus-daemon with its standard output on a pipe and reads the address it prints there.
    // If a step fails, the address stays empty, which the tests check before they go on.
    PrivateBus() {
        const fs::path dir = testing_support::fresh_dir("bus");
        const fs::path config = dir / "bus.conf";
        // The socket lies in the fresh folder. The policy lets clients own names and send to each
        // other, without which the fake could not claim its name or be called.
        testing_support::write_file(config, "<busconfig><type>session</type><listen>unix:path=" + (dir / "socket").string() +
                                                "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                                                "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/><allow own=\"*\"/>"
                                                "</policy></busconfig>");
        int out[2];
        if (::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard output becomes the write end of the pipe, which is where
        // --print-address writes.
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);  // its notes on resource limits
        const std::string config_arg = "--config-file=" + config.string();
        // With --nofork the daemon stays in the process that was spawned, so m_pid is the one the
        // destructor has to stop.
        char* argv[] = {const_cast<char*>("dbus-daemon"), const_cast<char*>(config_arg.c_str()),
                        const_cast<char*>("--nofork"), const_cast<char*>("--print-address"), nullptr};
        // The spawn reports failure by its return value and may leave the pid undefined, so it is
        // set back to -1 for the destructor.
        if (posix_spawnp(&m_pid, "dbus-daemon", &actions, nullptr, argv, environ) != 0) m_pid = -1;
        // After this the parent closes its own write end, and must do so before reading: while
        // that end is open, the read loop would not see end of file from a daemon that died, and
        // would hang.
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        // The address comes once the bus listens; end of file if it never does.
        char c = 0;
        while (::read(out[0], &c, 1) == 1 && c != '\n') m_address.push_back(c);
        ::close(out[0]);
    }
    ~PrivateBus() {
        // The check matters: kill with -1 would signal all processes the user may signal. The wait
        // afterwards reaps the child, so no zombie is left.
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    const std::string& address() const { return m_address; }

private:
    pid_t m_pid = -1;
    std::string m_address;
};

// A file manager on the bus that answers ShowItems as told, or holds the
// call until released.
class FakeFileManager {
public:
    // Shown replies with success, Error with a D-Bus error, and Hold keeps the call unanswered
    // until release().
    enum class Answer { Shown, Error, Hold };

    // Waits until serve() has tried to claim the name, so a test can call the fake right after
    // construction. The thread starts in the body, when the members it uses are already
    // constructed.
    FakeFileManager(const std::string& address, Answer answer) : m_answer(answer) {
        std::future<bool> up = m_ready.get_future();
        m_thread = std::thread([this, address] { serve(address); });
        m_up = up.get();
    }
    // Ends the loop through its context and then joins. The join has to come before the members
    // go, because serve() still frees its GLib objects after the loop, and destroying a joinable
    // std::thread ends the program.
    ~FakeFileManager() {
        if (m_context != nullptr) {
            g_main_context_invoke(m_context, [](gpointer loop) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            }, m_loop);
        }
        m_thread.join();
    }
    bool up() const { return m_up; }

    struct Call {
        std::vector<std::string> uris;
        std::string startup_id;
    };
    // Returns a copy made under the lock, since on_call() appends from the fake's thread while a
    // test polls.
    std::vector<Call> calls() {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    // Waits until a call came in (false after 30 s).
    bool called() {
        for (int i = 0; i < 3000; ++i) {
            if (!calls().empty()) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    // Answers the held call.
    void release() {
        // The reply is handed to the fake's context because m_held belongs to that thread.
        g_main_context_invoke(m_context, [](gpointer self) -> gboolean {
            auto* fake = static_cast<FakeFileManager*>(self);
            // Replying takes over the invocation, so the pointer is cleared in the same step and a
            // second release finds nothing to answer.
            if (fake->m_held != nullptr) g_dbus_method_invocation_return_value(std::exchange(fake->m_held, nullptr), nullptr);
            return G_SOURCE_REMOVE;
        }, this);
    }

private:
    // GDBus checks incoming calls against this description: a list of strings and a string go in.
    // No result is declared, so success is an empty reply.
    static constexpr const char* XML =
        "<node><interface name='org.freedesktop.FileManager1'><method name='ShowItems'>"
        "<arg type='as' name='uris' direction='in'/><arg type='s' name='startup_id' direction='in'/>"
        "</method></interface></node>";

    // GLib takes a plain function here, so this is static and gets the fake back through the user
    // data given at registration.
    static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
        auto* fake = static_cast<FakeFileManager*>(self);
        Call call;
        if (std::string(method) == "ShowItems") {
            const gchar** uris = nullptr;
            const gchar* startup = nullptr;
            // In this format the array is newly allocated but its strings still belong to
            // `parameters`. That is why they are copied into `call` and g_free is given the array
            // alone.
            g_variant_get(parameters, "(^a&s&s)", &uris, &startup);
            for (const gchar** u = uris; u != nullptr && *u != nullptr; ++u) call.uris.emplace_back(*u);
            call.startup_id = startup;
            g_free(uris);
        }
        {
            // The call is recorded before it is answered, so a test that has seen the reveal
            // finish will also find the call in calls().
            std::lock_guard lock(fake->m_mutex);
            fake->m_calls.push_back(call);
        }
        switch (fake->m_answer) {
            case Answer::Shown: g_dbus_method_invocation_return_value(invocation, nullptr); break;
            case Answer::Error:
                g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", "cannot show it");
                break;
            // No reply is sent here, so the client keeps waiting; the invocation stays valid until
            // it is answered.
            case Answer::Hold: fake->m_held = invocation; break;
        }
    }

    // The whole life of the fake's thread: connect, register the object, claim the name, report
    // the outcome, then run the loop until the destructor quits it.
    void serve(const std::string& address) {
        m_context = g_main_context_new();
        // GDBus delivers calls to the thread-default context of the thread that registers the
        // object. Without this push they would go to the global default context, which this
        // thread's loop does not run.
        g_main_context_push_thread_default(m_context);
        m_loop = g_main_loop_new(m_context, FALSE);
        // The bus flag makes GDBus introduce itself to the daemon, which a client must do before
        // the bus gives it a name or passes on its messages.
        const auto flags = GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
        GDBusConnection* bus = g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr, nullptr);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(XML, nullptr);
        bool up = false;
        if (bus != nullptr && node != nullptr) {
            static const GDBusInterfaceVTable vtable{on_call, nullptr, nullptr, {}};
            // Registered before the name is claimed, so a client that finds the name also finds
            // the object behind it.
            g_dbus_connection_register_object(bus, show::OBJECT_PATH, node->interfaces[0], &vtable, this, nullptr, nullptr);
            // As the request does not queue, a name held by someone else is answered at once with
            // a number other than 1, and `up` stays false.
            GVariant* owned = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                          "org.freedesktop.DBus", "RequestName",
                                                          g_variant_new("(su)", show::BUS_NAME, 4u /* do not queue */),
                                                          G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
            if (owned != nullptr) {
                guint32 answer = 0;
                g_variant_get(owned, "(u)", &answer);
                up = answer == 1;  // the primary owner
                g_variant_unref(owned);
            }
        }
        // Set after a failure as well, since the constructor is blocked on it. The loop then runs
        // in both cases, so the destructor can end the thread in the same way.
        m_ready.set_value(up);
        g_main_loop_run(m_loop);
        if (node != nullptr) g_dbus_node_info_unref(node);
        if (bus != nullptr) g_object_unref(bus);
        g_main_loop_unref(m_loop);
        g_main_context_pop_thread_default(m_context);
        g_main_context_unref(m_context);
    }

    Answer m_answer;
    std::promise<bool> m_ready;
    std::thread m_thread;
    bool m_up = false;
    // The context and the loop are made by serve() before it fulfils m_ready, so they are set by
    // the time the constructor returns.
    GMainContext* m_context = nullptr;
    GMainLoop* m_loop = nullptr;
    GDBusMethodInvocation* m_held = nullptr;  // the fake's thread only
    std::mutex m_mutex;
    std::vector<Call> m_calls;
};

// A reveal through `route`, waited for, with the folders the fallback got.
struct Revealed {
    std::vector<fs::path> opened;
    // False when no answer came within the 60 s that reveal() waits.
    bool finished = false;
    std::optional<std::string> error;  // what the caller was told: nothing showed it
};
Revealed reveal(const std::string& bus_address, const fs::path& path, std::optional<std::string> open_error = {}) {
    // Shared ownership, because the callbacks may still run after a wait that timed out;
    // references to locals of this function would dangle by then.
    auto folders = std::make_shared<std::vector<fs::path>>();
    auto over = std::make_shared<std::promise<std::optional<std::string>>>();
    std::future<std::optional<std::string>> done = over->get_future();
    show::start({bus_address,
                 [folders, open_error](const fs::path& folder) {
                     folders->push_back(folder);
                     return open_error;
                 }},
                path, [over](const std::optional<std::string>& error) { over->set_value(error); });
    Revealed out;
    out.finished = done.wait_for(60s) == std::future_status::ready;
    // Guarded by `finished`, as get() on a future that is not ready would block without limit.
    if (out.finished) out.error = done.get();
    out.opened = *folders;
    return out;
}

TEST(ShowItems, TheFileManagerIsAskedToShowTheFileSelected) {
    PrivateBus bus;
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start (scripts/setup installs it)";
    FakeFileManager fake(bus.address(), FakeFileManager::Answer::Shown);
    ASSERT_TRUE(fake.up());
    const fs::path file = testing_support::fresh_dir("reveal") / "a b#c.jpg";
    testing_support::write_file(file, "x");

    const Revealed r = reveal(bus.address(), file);
    ASSERT_TRUE(r.finished);
    ASSERT_EQ(fake.calls().size(), 1u);
    // The space becomes %20 and the # becomes %23. The parent folder is put in unescaped, so the
    // sandbox path itself must need no escaping.
    EXPECT_EQ(fake.calls()[0].uris, std::vector<std::string>{"file://" + file.parent_path().string() + "/a%20b%23c.jpg"});
    EXPECT_EQ(fake.calls()[0].startup_id, "");
    EXPECT_TRUE(r.opened.empty()) << "no folder opened besides";
    EXPECT_EQ(r.error, std::nullopt);

    // The program's own entry asks the session bus's file manager.
    const char* before = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // Copied because setenv may invalidate the text getenv pointed to; after that, `before` serves
    // to tell unset from set.
    const std::string saved = before != nullptr ? before : "";
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    finder::reveal(file);
    // This entry gives no sign when it is done, so the test polls for up to 3000 times 10 ms, or
    // 30 s. The variable is put back after that, since the address may be read after reveal() has
    // returned.
    for (int i = 0; i < 3000 && fake.calls().size() < 2; ++i) std::this_thread::sleep_for(10ms);
    if (before != nullptr) ::setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
    else ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    // Asserted after the variable is restored, so a failure here cannot leave the private bus's
    // address behind for later tests.
    ASSERT_EQ(fake.calls().size(), 2u);
    EXPECT_EQ(fake.calls()[1].uris, fake.calls()[0].uris);
}

TEST(ShowItems, WithoutAFileManagerTheFolderOpensInstead) {
    PrivateBus bus;
    ASSERT_FALSE(bus.address().empty());
    const fs::path dir = testing_support::fresh_dir("reveal-folder");
    const fs::path file = dir / "photo.jpg";
    testing_support::write_file(file, "x");

    struct Case {
        const char* name;
        std::optional<FakeFileManager::Answer> file_manager;  // none: nobody owns its name
        std::string address;                                   // empty: the private bus
        fs::path shown;
        fs::path opened;
    };
    const std::vector<Case> cases = {
        {"it answers an error", FakeFileManager::Answer::Error, "", file, dir},
        {"nobody owns its name", std::nullopt, "", file, dir},
        {"no bus at all", std::nullopt, "unix:path=" + (dir / "no-such-socket").string(), file, dir},
        {"a folder opens itself", std::nullopt, "", dir, dir},
    };
    for (const Case& c : cases) {
        // Lives for one pass of the loop. The case in which nobody owns the name relies on the
        // earlier fake having left the bus.
        std::optional<FakeFileManager> fake;
        if (c.file_manager) {
            fake.emplace(bus.address(), *c.file_manager);
            ASSERT_TRUE(fake->up()) << c.name;
        }
        const Revealed r = reveal(c.address.empty() ? bus.address() : c.address, c.shown);
        ASSERT_TRUE(r.finished) << c.name;
        EXPECT_EQ(r.opened, std::vector<fs::path>{c.opened}) << c.name;
        EXPECT_EQ(r.error, std::nullopt) << c.name << ": the folder answered";
        if (fake) {
            // One call shows that the fake was really asked and refused, and that the error was
            // not followed by another try.
            EXPECT_EQ(fake->calls().size(), 1u) << c.name;
        }
    }
}

TEST(ShowItems, WhenNothingCanShowItOneLineIsLoggedAndTheCallerIsTold) {
    const fs::path dir = testing_support::fresh_dir("reveal-log");
    const fs::path log = dir / "Kavrik.log";
    diag::open_log(log);
    // Both ways fail at once: there is no socket at the bus address, and the folder opener returns
    // an error, which must reach the caller unchanged.
    const Revealed r = reveal("unix:path=" + (dir / "no-such-socket").string(), dir / "photo.jpg", "no program to open it");
    diag::close_log();
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.error, "no program to open it");
    const std::string text = testing_support::read_file(log);
    const std::string line = "cannot show " + (dir / "photo.jpg").string() + " in the Finder: no program to open it";
    EXPECT_NE(text.find(line), std::string::npos) << text;
    // The first and the last match are at the same position when the line occurs a single time.
    EXPECT_EQ(text.find(line), text.rfind(line)) << "once";
}

TEST(ShowItems, TheCallerNeverWaitsForTheFileManager) {
    PrivateBus bus;
    ASSERT_FALSE(bus.address().empty());
    FakeFileManager fake(bus.address(), FakeFileManager::Answer::Hold);
    ASSERT_TRUE(fake.up());
    // Calls start() directly, because the reveal() helper would wait for the answer that the fake
    // is holding back.
    auto folders = std::make_shared<std::vector<fs::path>>();
    auto over = std::make_shared<std::promise<void>>();
    std::future<void> done = over->get_future();
    show::start({bus.address(),
                 [folders](const fs::path& folder) {
                     folders->push_back(folder);
                     return std::optional<std::string>();
                 }},
                "/tmp/photo.jpg", [over](const std::optional<std::string>&) { over->set_value(); });
    // Back here while the file manager still holds the call.
    ASSERT_TRUE(fake.called());
    // A wait of zero just asks for the state. called() has shown that the request arrived, so the
    // callback is pending because of the held reply and not because nothing was sent yet.
    EXPECT_EQ(done.wait_for(0s), std::future_status::timeout);
    fake.release();
    ASSERT_EQ(done.wait_for(60s), std::future_status::ready);
    EXPECT_TRUE(folders->empty()) << "a late answer is still an answer";
}

}  // namespace
