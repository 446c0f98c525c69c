#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// A thread of its own for blocking work (server calls, tools), one task at a
// time in order. The caller waits with its event loop running, so its windows
// keep painting and its timers fire; the caller disables its window while it
// waits, so input meanwhile is dropped. Objects that belong
// to one thread (database connections) are made, used and destroyed by tasks
// of the same WorkThread.
class WorkThread
{
public:
    WorkThread();
    ~WorkThread();   // finishes the queued tasks, then ends the thread
    WorkThread(const WorkThread &) = delete;
    WorkThread &operator=(const WorkThread &) = delete;

    // Runs task on the thread and returns when it has ended.
    void run(std::function<void()> task);

    // Queues task and returns at once; wait() returns when it has ended.
    void start(std::function<void()> task);
    void wait();

private:
    void loop();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_tasks;
    int m_pending = 0;
    bool m_stop = false;
    std::thread m_thread;
};
