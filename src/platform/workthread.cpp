#include "platform/workthread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

WorkThread::WorkThread() : m_thread([this] { loop(); }) {}

WorkThread::~WorkThread()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void WorkThread::loop()
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_stop || !m_tasks.empty(); });
            if (m_tasks.empty())
                return;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
        {
            std::lock_guard lock(m_mutex);
            --m_pending;
        }
        m_changed.notify_all();
    }
}

void WorkThread::start(std::function<void()> task)
{
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
        ++m_pending;
    }
    m_changed.notify_all();
}

void WorkThread::wait()
{
    const auto idle = [this] {
        std::lock_guard lock(m_mutex);
        return m_pending == 0;
    };
    if (!QCoreApplication::instance()) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_pending == 0; });
        return;
    }
    // The caller's events (painting, timers, the tasks' queued signals) go
    // on; input reaches only a window that the caller has disabled, so it is
    // dropped rather than kept for later. A short timer looks at the queue,
    // as no event marks its end.
    QEventLoop events;
    QTimer check;
    check.setInterval(5);
    QObject::connect(&check, &QTimer::timeout, &events, [&] {
        if (idle())
            events.quit();
    });
    check.start();
    if (!idle())
        events.exec();
}

void WorkThread::run(std::function<void()> task)
{
    start(std::move(task));
    wait();
}
