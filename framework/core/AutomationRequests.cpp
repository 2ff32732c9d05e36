/*
 * Validates and translates automation requests. It maps each fault to its wire error name and
 * converts window handles to and from a 32-bit wire form. It also resolves a "#"-separated path of
 * positions in the menu tree to an entry's caption and state, and checks menu command ids, window
 * sizes and client-window settings. A check that passes returns an empty AutomationStatus; one
 * that fails returns a fault with a message naming the values asked for and the limit they broke.
 * Nothing here keeps state: the menu tree, commands, limits and hub are only read through the
 * caller's objects.
 */
#include "AutomationRequests.h"

#include "Numbers.h"

#include <algorithm>
#include <cstddef>
#include <limits>

namespace {

AutomationStatus refused(AutomationFault fault, std::string message) { return {fault, std::move(message)}; }

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// A path part as a position: digits only (no sign, no blanks); a number too large for any menu
// counts as one beyond the entries.
std::optional<std::size_t> position(std::string_view part) {
    // Empty parts and parts with any non-digit, such as "-1", " 2" or "+3", are refused.
    if (part.empty() || !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // For all zeros, find_first_not_of gives npos, and the min keeps the last digit: "000" becomes
    // "0", "0042" becomes "42".
    const std::string_view digits = part.substr(std::min(part.find_first_not_of('0'), part.size() - 1));
    // Up to nine digits (at most 999999999) are parsed; longer numbers become the maximum, which
    // visibleEntry can never reach.
    if (digits.size() > 9) return std::numeric_limits<std::size_t>::max();
    return static_cast<std::size_t>(*numbers::parseInt(digits));
}

// The n-th visible entry; invisible entries are not counted.
const MenuEntry* visibleEntry(const MenuEntry& menu, std::size_t n) {
    // Only visible entries count down n: with entries visible, hidden, visible, n = 1 picks the
    // third.
    for (const MenuEntry& entry : menu.entries) {
        if (!entry.visible) continue;
        if (n == 0) return &entry;
        --n;
    }
    return nullptr;
}

std::size_t visibleCount(const MenuEntry& menu) {
    return static_cast<std::size_t>(
        std::count_if(menu.entries.begin(), menu.entries.end(), [](const MenuEntry& e) { return e.visible; }));
}

}  // namespace

const char* automationErrorName(AutomationFault fault) {
    switch (fault) {
    case AutomationFault::None: return "";
    case AutomationFault::InvalidArgs: return "org.freedesktop.DBus.Error.InvalidArgs";
    case AutomationFault::NotSupported: return "org.freedesktop.DBus.Error.NotSupported";
    case AutomationFault::Failed: return "org.freedesktop.DBus.Error.Failed";
    case AutomationFault::NoClientWindow: return "Tarvik.Error.NoClientWindow";
    case AutomationFault::CommandDisabled: return "Tarvik.Error.CommandDisabled";
    }
    // Reached only for a value outside the named faults.
    return "org.freedesktop.DBus.Error.Failed";
}

std::optional<int32_t> toWireHandle(WindowHandle window) {
    // Handles above 32 bits have no wire form. 0xFFFFFFFF goes out as -1, and fromWireHandle(-1)
    // gives 0xFFFFFFFF back.
    if (window > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    return static_cast<int32_t>(static_cast<uint32_t>(window));
}

WindowHandle fromWireHandle(int32_t wire) { return static_cast<WindowHandle>(static_cast<uint32_t>(wire)); }

MenuItemLookup lookUpMenuItem(const MenuEntry& root, std::string_view path) {
    // An empty path returns an empty lookup without a refusal.
    if (path.empty()) return {};
    const MenuEntry* current = &root;
    std::string walked;  // the path so far, for the message
    std::size_t start = 0;
    while (true) {
        // The last part has no '#', so npos is clamped to the end. "2#0" walks part "2", then "0";
        // a leading, trailing or doubled '#' gives an empty part, which position refuses.
        const std::size_t end = std::min(path.find('#', start), path.size());
        const std::string_view part = path.substr(start, end - start);
        const std::optional<std::size_t> n = position(part);
        if (!n)
            return {{}, refused(AutomationFault::InvalidArgs,
                                "Item " + quoted(path) + ": " + quoted(part) + " is no decimal position")};
        const MenuEntry* entry = visibleEntry(*current, *n);
        if (!entry) {
            // The message names the menu the position was counted in, not the path asked for.
            const std::string where = walked.empty() ? "the menu bar" : "the item at " + quoted(walked);
            return {{}, refused(AutomationFault::InvalidArgs,
                                "Item " + quoted(path) + ": " + where + " has " +
                                    numbers::formatInt(static_cast<int64_t>(visibleCount(*current))) +
                                    " visible entries, position " + std::string(part) + " is beyond them")};
        }
        current = entry;
        walked.append(walked.empty() ? "" : "#").append(part);
        if (end == path.size()) break;
        start = end + 1;
    }
    // State 2 means enabled and 1 means disabled.
    return {{current->caption, current->enabled ? 2 : 1}, {}};
}

AutomationStatus checkStartMenuItem(int32_t menuId, const AutomationCommands& commands) {
    const std::string id = numbers::formatInt(menuId);
    if (menuId < 0 || menuId > 0xFFFF)
        return refused(AutomationFault::InvalidArgs, "MenuID " + id + " is outside 0..65535");
    // An unknown id is reported as InvalidArgs before the enabled check, so CommandDisabled is
    // returned only for known commands.
    if (!commands.commandKnown(menuId))
        return refused(AutomationFault::InvalidArgs, "MenuID " + id + " names no command");
    if (!commands.commandEnabled(menuId))
        return refused(AutomationFault::CommandDisabled, "the command " + id + " is disabled at the moment");
    return {};
}

AutomationStatus checkWindowSize(int32_t width, int32_t height, const WindowSizeLimits& limits) {
    const std::string asked =
        "Width " + numbers::formatInt(width) + " and Height " + numbers::formatInt(height);
    // Sizes below 1 are refused before the limits are compared; the minimums are checked before
    // the maximums.
    if (width < 1 || height < 1) return refused(AutomationFault::InvalidArgs, asked + ": both must be at least 1");
    if (width < limits.minWidth || height < limits.minHeight)
        return refused(AutomationFault::InvalidArgs, asked + ": the main window needs at least " +
                                                         numbers::formatInt(limits.minWidth) + " x " +
                                                         numbers::formatInt(limits.minHeight));
    if (width > limits.maxWidth || height > limits.maxHeight)
        return refused(AutomationFault::InvalidArgs, asked + ": larger than the screens, which give at most " +
                                                         numbers::formatInt(limits.maxWidth) + " x " +
                                                         numbers::formatInt(limits.maxHeight));
    return {};
}

AutomationStatus checkInitClientWindow(WindowHandle client, OwnWindow ownWindow) {
    // A zero handle, or one that is none of the program's own windows, is accepted.
    if (client == 0 || ownWindow == OwnWindow::No) return {};
    const std::string handle = "pHandleExternalApplication " + numbers::formatInt(static_cast<int64_t>(client));
    if (ownWindow == OwnWindow::MainWindow)
        return refused(AutomationFault::InvalidArgs,
                       handle + " is the program's own main window: it cannot be embedded into itself; "
                                "give the client's window (or 0)");
    return refused(AutomationFault::InvalidArgs,
                   handle + " is a window of the program itself: the main window cannot be embedded into it; "
                            "give the client's window (or 0)");
}

AutomationStatus checkClientWindow(const AutomationHub& hub) {
    // A missing client is reported before a zero client window.
    if (!hub.hasClient())
        return refused(AutomationFault::NoClientWindow, "no client is connected: call comInit first");
    if (hub.clientWindow() == 0)
        return refused(AutomationFault::NoClientWindow,
                       "comInit gave no client window (0): there is nothing to embed the program into");
    return {};
}
