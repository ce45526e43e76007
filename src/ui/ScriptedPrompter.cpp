/*
 * Answers dialogs from queues filled beforehand and records every call together with the answer it
 * got. Questions, inputs and fonts each have a queue, while the open and save dialogs share one. A
 * call that finds its queue empty is answered as cautiously as it allows and marked defaulted,
 * which lets a test notice a dialog it did not foresee. Progress goes through Recorder, which
 * writes stages and steps back into the prompter and can cancel a job at a planned point.
 */
#include "ui/ScriptedPrompter.h"

namespace pw {

QStringList ScriptedPrompter::texts(Kind kind) const
{
    QStringList out;
    for (const Call& c : calls_)
        if (c.kind == kind)
            out << c.text;
    return out;
}

int ScriptedPrompter::count(Kind kind) const
{
    int n = 0;
    for (const Call& c : calls_)
        n += c.kind == kind ? 1 : 0;
    return n;
}

// Together with queuesEmpty() this shows whether script and dialogs matched: no answer lacking,
// none left over.
bool ScriptedPrompter::anyDefaulted() const
{
    for (const Call& c : calls_)
        if (c.defaulted)
            return true;
    return false;
}

// A planned progress cancel that has not happened yet is not counted here.
bool ScriptedPrompter::queuesEmpty() const
{
    return answers_.isEmpty() && inputs_.isEmpty() && fileNames_.isEmpty() && fonts_.isEmpty();
}

// Not to be called while a job is reporting progress: its Recorder keeps an index into stages_.
void ScriptedPrompter::clear()
{
    calls_.clear();
    stages_.clear();
    cancelAt_.reset();
    progressEnds_ = 0;
    answers_.clear();
    inputs_.clear();
    fileNames_.clear();
    fonts_.clear();
}

void ScriptedPrompter::message(const QString& text, const QString& caption, Icon icon)
{
    Call c{Kind::Message, caption, text, icon};
    calls_.append(c);
}

Prompter::Button ScriptedPrompter::ask(const QString& text, const QString& caption, const QList<Button>& buttons,
                                       Icon icon, Button)
{
    Call c{Kind::Ask, caption, text, icon};
    c.buttons = buttons;
    if (!answers_.isEmpty()) {
        c.answer = answers_.dequeue();
    } else {
        // The caller's default button plays no part: {Yes, No} gives No, {Ok} alone gives Ok.
        c.defaulted = true;
        if (buttons.contains(Button::Cancel))
            c.answer = Button::Cancel;
        else if (buttons.contains(Button::No))
            c.answer = Button::No;
        else
            c.answer = buttons.isEmpty() ? Button::Cancel : buttons.first();
    }
    calls_.append(c);
    return c.answer;
}

bool ScriptedPrompter::input(const QString& caption, const QString& prompt, QString& value)
{
    Call c{Kind::Input, caption, prompt};
    // Kept now, because an answer overwrites value below.
    c.startText = value;
    // Optional, because an empty text is a valid answer and is confirmed with Ok. Without an
    // answer value stays as it was.
    std::optional<QString> answer;
    if (!inputs_.isEmpty())
        answer = inputs_.dequeue();
    else
        c.defaulted = true;
    c.answer = answer ? Button::Ok : Button::Cancel;
    if (answer) {
        value = *answer;
        c.answerText = *answer;
    }
    calls_.append(c);
    return answer.has_value();
}

QString ScriptedPrompter::openFileName(const QString& caption, const QString&, const QString& filters,
                                       QString* selectedFilter)
{
    Call c{Kind::OpenFile, caption, filters};
    if (!fileNames_.isEmpty())
        c.answerText = fileNames_.dequeue();
    else
        c.defaulted = true;
    // An empty name means cancelled, whether it was scripted or the queue had run out; only the
    // latter is marked defaulted.
    c.answer = c.answerText.isEmpty() ? Button::Cancel : Button::Ok;
    // Reports the first filter: "Excel (*.xls);;All (*)" gives "Excel (*.xls)". A cancelled dialog
    // leaves selectedFilter untouched.
    if (selectedFilter && !c.answerText.isEmpty())
        *selectedFilter = filters.section(QStringLiteral(";;"), 0, 0);
    calls_.append(c);
    return c.answerText;
}

QString ScriptedPrompter::saveFileName(const QString& caption, const QString& dir, const QString& filters)
{
    Call c{Kind::SaveFile, caption, filters};
    c.dir = dir;
    if (!fileNames_.isEmpty())
        c.answerText = fileNames_.dequeue();
    else
        c.defaulted = true;
    c.answer = c.answerText.isEmpty() ? Button::Cancel : Button::Ok;
    calls_.append(c);
    return c.answerText;
}

bool ScriptedPrompter::chooseFont(QFont& font, const QString& caption)
{
    // The family of the starting font serves as the recorded text; font itself changes only when
    // there is an answer.
    Call c{Kind::Font, caption, font.family()};
    std::optional<QFont> answer;
    if (!fonts_.isEmpty())
        answer = fonts_.dequeue();
    else
        c.defaulted = true;
    c.answer = answer ? Button::Ok : Button::Cancel;
    if (answer) {
        font = *answer;
        c.answerText = answer->family();
    }
    calls_.append(c);
    return answer.has_value();
}

// Records into the prompter, which outlives every job a test runs.
class ScriptedPrompter::Recorder : public Progress {
public:
    Recorder(ScriptedPrompter* owner, const QString& caption) : owner_(owner), caption_(caption) {}
    // A job that returns early without calling end() is counted as ended as well.
    ~Recorder() override { end(); }

    void begin(const QString& text, qint64 total, bool cancellable) override
    {
        // A new stage after end() makes the next end() count again.
        ended_ = false;
        // The size before the append is the new stage's index. An index stays valid when stages_
        // grows and moves its elements.
        stage_ = int(owner_->stages_.size());
        owner_->stages_.append(ProgressStage{caption_, text, total, cancellable});
    }
    bool step(qint64 done) override
    {
        // Steps before the first begin() belong to no stage and are not recorded.
        if (stage_ < 0)
            return !cancelled_;
        ProgressStage& s = owner_->stages_[stage_];
        s.steps << done;
        const auto& at = owner_->cancelAt_;
        // Takes effect at the first step that reaches or passes the planned amount: planned at 50,
        // steps of 20 cancel at 60. The stage must be cancellable and its text contain the wanted
        // part; an empty part fits every stage.
        if (s.cancellable && at && done >= at->first && (at->second.isEmpty() || s.text.contains(at->second))) {
            s.cancelled = true;
            cancelled_ = true;
            // The plan is used up, so a later job runs on. at refers to this member and must not
            // be read after the reset.
            owner_->cancelAt_.reset();
        }
        // cancelled_ is not reset by begin(), so later stages of the same job are told to stop at
        // their first step.
        return !cancelled();
    }
    bool cancelled() override { return cancelled_; }
    void end() override
    {
        // An explicit end() followed by the destructor adds one, not two.
        if (!ended_)
            ++owner_->progressEnds_;
        ended_ = true;
    }

private:
    ScriptedPrompter* owner_;
    QString caption_;
    int stage_ = -1;
    bool cancelled_ = false;
    bool ended_ = false;
};

void ScriptedPrompter::cancelProgressAt(qint64 done, const QString& stageText)
{
    // Holds one plan; a second call replaces the first.
    cancelAt_ = std::make_pair(done, stageText);
}

std::unique_ptr<Progress> ScriptedPrompter::progress(const QString& caption)
{
    return std::make_unique<Recorder>(this, caption);
}

}  // namespace pw
