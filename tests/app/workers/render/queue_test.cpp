// The render queue: one task per key, most urgent first, and the release
// of the photo in view's memory.
#include "app/workers/render/queue.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using app::render::InViewOnGpu;
using app::render::Kind;
using app::render::Queue;
using app::render::RenderJob;
using app::render::RenderTask;

// Photo stays 0 for the view, detail and loupe tasks below, which are told apart by path; cell and
// thumbnail tasks carry an id.
RenderTask task(Kind kind, const char* path, app::session::PhotoId photo = 0) {
    RenderTask t;
    t.kind = kind;
    t.path = path;
    t.photo = photo;
    return t;
}

// "kind path #photo @job" of each queued task, in queue order.
std::vector<std::string> queued(const Queue& q) {
    std::vector<std::string> out;
    for (const auto& [n, t] : q.tasks) {
        // The kind is printed as its enumerator's number. The expected strings read View as 0,
        // Detail as 1, Loupe as 2, Cell as 3 and Thumb as 4, so reordering Kind changes them.
        out.push_back(std::to_string(int(t.kind)) + " " + t.path.string() + " #" + std::to_string(t.photo) + " @" +
                      std::to_string(n));
    }
    return out;
}

// The tasks go in with the thumbnail first and the loupe last, so plain insertion order would give
// 1 to 6. Cells 2 and 4 share a kind and keep the order of their jobs.
TEST(RenderQueue, LoupeFirstThenViewAndDetailThenCellsThenThumbnailsOldestFirst) {
    Queue q;
    q.add(1, task(Kind::Thumb, "/a.jpg", 1));
    q.add(2, task(Kind::Cell, "/b.jpg", 2));
    q.add(3, task(Kind::View, "/a.jpg"));
    q.add(4, task(Kind::Cell, "/c.jpg", 3));
    q.add(5, task(Kind::Detail, "/a.jpg"));
    q.add(6, task(Kind::Loupe, "/a.jpg"));
    // next() has to take the task out as well as return it, or this loop would not end; an empty
    // result means the queue is drained.
    std::vector<std::uint64_t> order;
    while (auto next = q.next()) order.push_back(next->first);
    EXPECT_EQ(order, (std::vector<std::uint64_t>{6, 3, 5, 2, 4, 1}));
}

TEST(RenderQueue, WhatANewTaskReplaces) {
    struct Case {
        const char* name;
        std::vector<RenderTask> before;
        RenderTask added;
        std::vector<std::string> after;
    };
    // Thumbnails are matched by photo and kind: photo 7's cell survives although its path and id
    // equal those of the new thumbnail.
    const std::vector<Case> cases = {
        {"a view for B drops A's view, detail and loupe",
         {task(Kind::View, "/a.jpg"), task(Kind::Detail, "/a.jpg"), task(Kind::Loupe, "/a.jpg"),
          task(Kind::Cell, "/a.jpg", 1)},
         task(Kind::View, "/b.jpg"),
         {"3 /a.jpg #1 @1", "0 /b.jpg #0 @9"}},
        {"a view for B keeps B's detail and loupe but not its older view",
         {task(Kind::View, "/b.jpg"), task(Kind::Detail, "/b.jpg"), task(Kind::Loupe, "/b.jpg")},
         task(Kind::View, "/b.jpg"),
         {"1 /b.jpg #0 @1", "2 /b.jpg #0 @1", "0 /b.jpg #0 @9"}},
        {"a thumbnail of 7 replaces only the thumbnail of 7",
         {task(Kind::Thumb, "/a.jpg", 7), task(Kind::Cell, "/a.jpg", 7), task(Kind::Thumb, "/b.jpg", 8)},
         task(Kind::Thumb, "/a.jpg", 7),
         {"3 /a.jpg #7 @1", "4 /b.jpg #8 @1", "4 /a.jpg #7 @9"}},
        {"paths compare component by component",
         {task(Kind::Detail, "/p//a.jpg")},
         task(Kind::Loupe, "/p/a.jpg"),
         {"1 /p//a.jpg #0 @1", "2 /p/a.jpg #0 @9"}},
    };
    for (const auto& c : cases) {
        Queue q;
        for (const auto& t : c.before) q.add(1, t);
        // Earlier tasks carry job 1 and the new one job 9, so the "@" part shows whether an entry
        // survived or was added. In the last case "/p//a.jpg" is still printed with both slashes,
        // which shows that the old detail stayed.
        q.add(9, c.added);
        EXPECT_EQ(queued(q), c.after) << c.name;
    }
}

// received() does two things with a job: it moves the tasks into the queue and updates let_go, the
// request to release the memory.
TEST(RenderQueue, AnEmptyJobAsksForTheReleaseAndOnlyAViewJobWithdrawsIt) {
    Queue q;
    InViewOnGpu in_view;
    in_view.received(RenderJob{{}, 4}, q);
    EXPECT_TRUE(in_view.let_go);
    in_view.received(RenderJob{{task(Kind::Cell, "/a.jpg", 1), task(Kind::Thumb, "/a.jpg", 1)}, 5}, q);
    EXPECT_TRUE(in_view.let_go) << "grid and list tasks leave it";
    EXPECT_EQ(q.tasks.size(), 2u);
    in_view.received(RenderJob{{task(Kind::Detail, "/a.jpg")}, 6}, q);
    EXPECT_FALSE(in_view.let_go);
}

TEST(RenderQueue, OnlyAMoveFromOnePhotoToAnotherChangesThePhotoInView) {
    InViewOnGpu in_view;
    // A thumbnail is not a task for the photo in view, so it neither reports a change nor sets the
    // path. The first view task sets the path but returns false, as there is no earlier photo to
    // release.
    EXPECT_FALSE(in_view.changes_to(task(Kind::Thumb, "/x.jpg", 1)));
    EXPECT_FALSE(in_view.path);
    EXPECT_FALSE(in_view.changes_to(task(Kind::View, "/a.jpg"))) << "from none to a first photo";
    EXPECT_FALSE(in_view.changes_to(task(Kind::Loupe, "/a.jpg")));
    EXPECT_TRUE(in_view.changes_to(task(Kind::Detail, "/b.jpg")));
    EXPECT_EQ(in_view.path, "/b.jpg");
}

}  // namespace
