#pragma once
// PendingQuestion: what a screen asked the user to confirm (a delete, a
// cancel, a rewind), held until the dialog is answered, so the action runs on
// what was asked about and not on whatever is selected when Yes is pressed.
// `set` asks (or asks again about something else), `take` answers yes and
// hands the question over, `clear` answers no; each says whether anything
// changed, so a view model emits its change signal only then. A screen with
// several questions holds one of them at a time: asking another replaces
// the first. Main thread; no Qt object.

#include <QString>

#include <optional>
#include <utility>

namespace Quenlark {

template <typename Question> class PendingQuestion {
public:
    bool isPending() const { return m_pending.has_value(); }
    const std::optional<Question> &pending() const { return m_pending; }

    bool set(Question question) {
        if (m_pending == question)
            return false;
        m_pending = std::move(question);
        return true;
    }
    std::optional<Question> take() { return std::exchange(m_pending, std::nullopt); }
    bool clear() {
        if (!m_pending)
            return false;
        m_pending.reset();
        return true;
    }

    // For questions that carry their message: the pending one's, `otherwise`
    // when none is pending.
    QString message(const QString &otherwise) const requires requires(const Question &question) {
        QString(question.message);
    }
    { return m_pending ? m_pending->message : otherwise; }

private:
    std::optional<Question> m_pending;
};

} // namespace Quenlark
