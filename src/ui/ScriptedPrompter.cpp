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

bool ScriptedPrompter::anyDefaulted() const
{
    for (const Call& c : calls_)
        if (c.defaulted)
            return true;
    return false;
}

bool ScriptedPrompter::queuesEmpty() const
{
    return answers_.isEmpty() && inputs_.isEmpty() && fileNames_.isEmpty() && fonts_.isEmpty();
}

void ScriptedPrompter::clear()
{
    calls_.clear();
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
    c.startText = value;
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
    c.answer = c.answerText.isEmpty() ? Button::Cancel : Button::Ok;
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

}  // namespace pw
