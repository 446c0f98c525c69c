#pragma once

#include <QDateTime>

// Wall-clock time comes from a Clock so schedules and dates are testable.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    QDate today() const { return now().date(); }
    // Milliseconds that only run forward: pauses and bounds on waiting are
    // measured on them, never on the wall clock, which someone may set meanwhile.
    virtual qint64 steadyMs() const;
};

class SystemClock final : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    static SystemClock &instance();
};
