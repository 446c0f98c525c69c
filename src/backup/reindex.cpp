/*
 * Rebuilds the indexes of one chosen period database in a fixed sequence of server calls: Take,
 * Database, Tables, one Table call per name, then Release. run() checks the choice, asks, and
 * drives the sequence, while step() carries each call to the worker thread and brings its reply
 * back. The calls share one ServerProcedures object, made by the first step and kept until the
 * Reindex is destroyed. Progress goes out as signals.
 */
#include "backup/reindex.h"

#include "platform/serverprocedures.h"
#include "platform/workthread.h"
#include "base/messenger.h"

using namespace Qt::StringLiterals;

namespace {
const QString kError = u"خطا"_s;
const QString kNoSystem = u"عنوان سيستم را مشخص كنيد."_s;
const QString kNoPeriod = u"دوره  مرتبط با سيستم را مشخص كنيد."_s;
const QString kAsk = u"آيـا بازسازي ايندكس هاي دوره انتخاب شده انجام شود ؟"_s;
const QString kInUse = u"كاربر ديگري در حال كاركردن با دوره انتخاب شده مي باشد."_s;
const QString kFailed = u"بـازسـازي اطلاعـات شكسـت خـورد."_s;
const QString kDone = u"بـازسـازي اطلاعـات انجـام شـد."_s;
} // namespace

struct Reindex::Impl
{
    // The parameters are copied, but only the clock's address is kept, so the clock must outlive
    // this object.
    Impl(const ConnectionParams &params, const Clock &clock) : params(params), clock(&clock) {}
    // Queued, not waited for with an event loop: the thread, destroyed first,
    // runs it before it ends.
    ~Impl() { work.start([this] { procedures.reset(); }); }
    ConnectionParams params;
    const Clock *clock;
    // Declared before work: members are destroyed in reverse order, so the thread finishes its
    // queued reset while this pointer still exists.
    std::unique_ptr<ServerProcedures> procedures;
    // Each step blocks on the server: it runs on a thread of its own, with the
    // connection the run keeps from step 1 to step 2.
    WorkThread work;
};

Reindex::Reindex(const ConnectionParams &params, const Clock &clock, Messenger &messenger,
                 QObject *parent)
    : QObject(parent), d(std::make_unique<Impl>(params, clock)), m_messenger(messenger)
{
}

Reindex::~Reindex() = default;

ReIndexReply Reindex::step(int flag, const QString &database, const QString &table)
{
    ReIndexReply reply;
    emit busy(true);
    d->work.run([&] {
        // Made on the worker thread, because a Qt SQL connection may be used only in the thread
        // that created it; the destructor sends the reset to that thread too.
        if (!d->procedures)
            d->procedures = std::make_unique<ServerProcedures>(d->params, d->clock);
        reply = d->procedures->Db_ReIndex(flag, database, table);
    });
    emit busy(false);
    return reply;
}

Reindex::Result Reindex::run(const Choice &choice)
{
    Result result;
    if (!choice.system || choice.system->Sys01 < 1) {
        m_messenger.showMsg(kError, kNoSystem, Msg::Error);
        result.focus = Focus::System;
        return result;
    }
    if (!choice.period) {
        m_messenger.showMsg(kError, kNoPeriod, Msg::Error);
        result.focus = Focus::Period;
        return result;
    }
    // Declining leaves the defaults, Stopped with no focus; the refused choices above are Stopped
    // too, but name the field to go to.
    if (m_messenger.askYesNo(u"اخطار"_s, kAsk) != Msg::Yes)
        return result;

    const QString db = choice.period->Dor06;
    emit waitCaptionChanged(QString());
    emit waitLabelChanged(QString());
    emit waitShown();
    const ReIndexReply taken = step(int(ReIndexFlag::Take), db);
    emit waitHidden();
    if (!taken.ok) {
        // Whatever refused it, the message names the usual cause.
        m_messenger.showMsg(kError, kInUse, Msg::Error);
        result.outcome = Outcome::InUse;
        return result;
    }

    bool ok = false;
    // An early return leaves only this lambda, so a failed step still reaches the Release below.
    [&] {
        emit waitCaptionChanged(u"بازسازي بانك اطلاعاتي"_s);
        emit waitShown();
        if (!step(int(ReIndexFlag::Database), db).ok)
            return;
        emit waitCaptionChanged(u"بازسازي ايندكس ها"_s);
        emit waitShown();
        const ReIndexReply tables = step(int(ReIndexFlag::Tables), db);
        if (!tables.ok)
            return;
        for (const QString &table : tables.names) {
            emit waitLabelChanged(table);
            if (!step(int(ReIndexFlag::Table), db, table).ok)
                return;
            // Added only after its rebuild succeeded: if the third of five tables fails, the
            // result lists the first two.
            result.tables.append(table);
        }
        ok = true;
    }();
    if (!ok) {
        emit waitHidden();
        m_messenger.showMsg(kError, kFailed, Msg::Error);
    }

    emit waitLabelChanged(QString());
    // The failure message was shown with the wait window hidden, so it is brought back for the
    // Release call.
    if (!ok)
        emit waitShown();
    // The end step runs after every run that took the database; its error is ignored.
    step(int(ReIndexFlag::Release), db);
    emit waitHidden();
    if (ok)
        m_messenger.showMsg(u"پيام"_s, kDone, Msg::Information);
    result.outcome = ok ? Outcome::Done : Outcome::Failed;
    return result;
}
