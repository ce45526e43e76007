#pragma once
// Every message, confirmation, input box and file dialog of the program goes through one Prompter.
// The GUI implementation shows real dialogs; tests install a ScriptedPrompter that records the texts
// and gives the next answers. This header includes no widget header, so rules may use it.
#include <QString>
#include <QStringList>

namespace pw {

class Prompter {
public:
    enum class Icon { Information, Warning, Critical, Question };
    enum class Button { Ok, Cancel, Yes, No };

    virtual ~Prompter() = default;

    // A message with an OK button. caption empty: the application title.
    virtual void message(const QString& text, const QString& caption = {}, Icon icon = Icon::Information) = 0;
    // A question with the given buttons (e.g. {Yes, No} or {Ok, Cancel}); returns the one chosen.
    virtual Button ask(const QString& text, const QString& caption, const QList<Button>& buttons,
                       Icon icon = Icon::Question, Button defaultButton = Button::No) = 0;
    // A one-line input box; false when cancelled. value holds the starting text and receives the answer.
    virtual bool input(const QString& caption, const QString& prompt, QString& value) = 0;
    // File dialogs; empty when cancelled. filters as Qt writes them ("Excel (*.xls);;All (*)").
    virtual QString openFileName(const QString& caption, const QString& dir, const QString& filters,
                                 QString* selectedFilter = nullptr) = 0;
    virtual QString saveFileName(const QString& caption, const QString& dir, const QString& filters) = 0;

    // The program-wide prompter (GUI by default once the shell installs it; tests install a scripted one).
    static Prompter& instance();
    static void install(Prompter* prompter);  // not owned
};

}  // namespace pw
