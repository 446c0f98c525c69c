#pragma once

#include "base/messenger.h"

#include <QList>
#include <QQueue>
#include <QString>
#include <QStringList>

#include <initializer_list>

// A Messenger for tests: records every call in order and answers questions
// from answers queued in advance (No when the queue is empty).
class RecordingMessenger final : public Messenger
{
public:
    enum class Box { Msg, ZoltaMsg, YesNo };

    struct Call
    {
        Box box = Box::Msg;
        QString caption;
        QString text;     // the message or the question
        int kind = -1;    // -1 for questions
        int answer = 0;   // what askYesNo returned; 0 for messages
    };

    void showMsg(const QString &caption, const QString &text, int kind) override;
    void showZoltaMsg(const QString &caption, const QString &text, int kind) override;
    int askYesNo(const QString &caption, const QString &question) override;

    // Answers for the next questions, in order (Msg::Yes or Msg::No).
    void queueAnswer(int answer) { m_answers.enqueue(answer); }
    void queueAnswers(std::initializer_list<int> answers);
    int pendingAnswers() const { return int(m_answers.size()); }

    const QList<Call> &calls() const { return m_calls; }
    QList<Call> calls(Box box) const;
    int count() const { return int(m_calls.size()); }
    int count(Box box) const { return int(calls(box).size()); }
    bool isEmpty() const { return m_calls.isEmpty(); }
    // The last call; a default Call when there was none.
    Call last() const { return m_calls.isEmpty() ? Call{} : m_calls.last(); }
    QStringList texts() const;
    bool hasText(const QString &text) const { return texts().contains(text); }
    void clear();

    // All calls on one line each, for failure messages.
    QString describe() const;
    static QString boxName(Box box);

private:
    QList<Call> m_calls;
    QQueue<int> m_answers;
};
