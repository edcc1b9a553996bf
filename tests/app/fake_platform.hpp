#pragma once
// A platform that records what the window's commands asked of it and
// answers from fields the test sets.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/commands/dispatcher_platform.hpp"

namespace testing_support {

struct FakePlatform : app::Platform {
    // Answers.
    std::optional<std::vector<std::filesystem::path>> picked;  // none: the picker is cancelled
    util::Result<std::filesystem::path, std::string> exe = std::filesystem::path("/opt/kavrik/bin/kavrik");
    std::optional<std::filesystem::path> folder;  // the folder picker's answer
    std::optional<std::filesystem::path> saved;   // the save dialog's answer
    std::optional<bool> updater;  // none: no updater
    std::optional<std::string> dialogs_missing;  // what the file dialogs lack; none: they show
    std::optional<std::string> unanswered;       // a reveal's or an address's error; none: something answered
    double clock = 10.0;
    std::chrono::system_clock::time_point wall = std::chrono::system_clock::now();

    // Calls seen.
    std::vector<app::PickFiles> pickers;
    std::vector<std::string> copied;
    std::vector<std::filesystem::path> revealed;
    std::vector<std::string> urls;
    std::vector<std::filesystem::path> recents;
    std::vector<app::actions::AboutValues> abouts;
    int repaints = 0;
    int update_checks = 0;
    std::vector<std::string> dialogs;  // "folder: {title}", "save: {title} | {name}"
    std::vector<std::function<void(app::InstallOutcome)>> installs;  // each installation's report
    window::Memory ui_memory;

    // The dialogs answer at once, from the fields above.
    void pick_files(const app::PickFiles& request, app::PathsAnswer answer) override {
        pickers.push_back(request);
        answer(picked);
    }
    void pick_folder(const std::string& title, const std::optional<std::filesystem::path>&,
                     app::PathAnswer answer) override {
        dialogs.push_back("folder: " + title);
        answer(folder);
    }
    void pick_save(const std::string& title, const std::optional<std::filesystem::path>&, const std::string& name,
                   app::PathAnswer answer) override {
        dialogs.push_back("save: " + title + " | " + name);
        answer(saved);
    }
    std::optional<std::string> file_dialogs_missing() override { return dialogs_missing; }
    void copy_text(std::string text) override { copied.push_back(std::move(text)); }
    void reveal(const std::filesystem::path& path, app::Unanswered told) override {
        revealed.push_back(path);
        if (unanswered && told) told(*unanswered);
    }
    void open_url(std::string_view address, app::Unanswered told) override {
        urls.emplace_back(address);
        if (unanswered && told) told(*unanswered);
    }
    void note_recent(const std::filesystem::path& path) override { recents.push_back(path); }
    void show_about(const app::actions::AboutValues& about) override { abouts.push_back(about); }
    void repaint() override { ++repaints; }
    void repaint_after(double) override { ++repaints; }
    double now() const override { return clock; }
    std::chrono::system_clock::time_point wall_now() const override { return wall; }
    util::Result<std::filesystem::path, std::string> executable() const override { return exe; }
    window::Memory& memory() override { return ui_memory; }
    void install_cli(std::function<void(app::InstallOutcome)> report) override {
        installs.push_back(std::move(report));
    }
    std::optional<bool> updater_can_check() const override { return updater; }
    void check_for_updates() override { ++update_checks; }
};

}  // namespace testing_support
