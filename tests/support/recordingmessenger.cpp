/*
 * Stands where message boxes would be shown: each call is added to one list, and a question is
 * answered at once from a queue, so nothing waits for a user. The query methods read that list and
 * leave both list and queue as they are.
 */
#include "recordingmessenger.h"

#include <QStringList>

using namespace Qt::StringLiterals;

void RecordingMessenger::showMsg(const QString &caption, const QString &text, int kind)
{
    m_calls.append({Box::Msg, caption, text, kind, 0});
}

void RecordingMessenger::showZoltaMsg(const QString &caption, const QString &text, int kind)
{
    m_calls.append({Box::ZoltaMsg, caption, text, kind, 0});
}

int RecordingMessenger::askYesNo(const QString &caption, const QString &question)
{
    // Taken from the queue first so that the record holds the answer given. With only Yes queued,
    // the first question gets Yes and the second No.
    const int answer = m_answers.isEmpty() ? int(Msg::No) : m_answers.dequeue();
    m_calls.append({Box::YesNo, caption, question, -1, answer});
    return answer;
}

void RecordingMessenger::queueAnswers(std::initializer_list<int> answers)
{
    for (int answer : answers)
        m_answers.enqueue(answer);
}

QList<RecordingMessenger::Call> RecordingMessenger::calls(Box box) const
{
    QList<Call> result;
    for (const Call &call : m_calls) {
        if (call.box == box)
            result.append(call);
    }
    return result;
}

QStringList RecordingMessenger::texts() const
{
    QStringList result;
    for (const Call &call : m_calls)
        result.append(call.text);
    return result;
}

// Unused answers go too, so they cannot answer the questions of the next case.
void RecordingMessenger::clear()
{
    m_calls.clear();
    m_answers.clear();
}

QString RecordingMessenger::boxName(Box box)
{
    switch (box) {
    case Box::Msg:
        return u"ShowMsg"_s;
    case Box::ZoltaMsg:
        return u"ShowZoltaMsg"_s;
    case Box::YesNo:
        return u"AskYesNo"_s;
    }
    return {};
}

QString RecordingMessenger::describe() const
{
    if (m_calls.isEmpty())
        return u"(no messages)"_s;
    QStringList lines;
    // A message reads like "ShowMsg [Title] Text (kind 1)"; a question ends with the arrow and its
    // answer instead.
    for (const Call &call : m_calls) {
        QString line = boxName(call.box) + u" ["_s + call.caption + u"] "_s + call.text;
        if (call.box == Box::YesNo)
            line += u" -> "_s + QString::number(call.answer);
        else
            line += u" (kind "_s + QString::number(call.kind) + u')';
        lines.append(line);
    }
    return lines.join(u'\n');
}
