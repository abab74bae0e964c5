#pragma once

// Marks the threads that hold the link state lock, so that a wait for the link thread
// made while holding it (a deadlock: the link thread needs that lock for its passes) is
// caught at the waiting call instead of freezing the window.
class LinkStateHeld {
public:
    LinkStateHeld() { ++depth(); }
    ~LinkStateHeld() { --depth(); }
    LinkStateHeld(const LinkStateHeld &) = delete;
    LinkStateHeld &operator=(const LinkStateHeld &) = delete;

    static bool on_this_thread() { return depth() > 0; }

private:
    static int &depth()
    {
        thread_local int held = 0;
        return held;
    }
};
