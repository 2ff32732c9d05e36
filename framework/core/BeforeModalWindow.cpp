/*
 * Keeps every live BeforeModalWindow in one list, in construction order. The destructor takes an
 * object out again. runAll calls each callback still registered, oldest first, and does not start
 * a second run while one is under way.
 */
#include "BeforeModalWindow.h"

#include <algorithm>
#include <vector>

namespace {

std::vector<BeforeModalWindow*>& registered() {
    static std::vector<BeforeModalWindow*> all;
    return all;
}

constinit bool running = false;

}  // namespace

BeforeModalWindow::BeforeModalWindow(std::function<void()> before) : before_(std::move(before)) {
    registered().push_back(this);
}

BeforeModalWindow::~BeforeModalWindow() { std::erase(registered(), this); }

void BeforeModalWindow::runAll() {
    if (running) return;
    running = true;
    // Clears the flag on every way out of runAll, so the next modal window runs the callbacks
    // again.
    struct Done {
        ~Done() { running = false; }
    } done;
    // One may end another's registration (its window closes): each is looked up again.
    const std::vector<BeforeModalWindow*> snapshot = registered();
    for (BeforeModalWindow* entry : snapshot) {
        const std::vector<BeforeModalWindow*>& now = registered();
        if (std::find(now.begin(), now.end(), entry) != now.end() && entry->before_) entry->before_();
    }
}

void beforeModalWindow() { BeforeModalWindow::runAll(); }
