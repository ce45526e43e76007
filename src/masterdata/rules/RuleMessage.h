#pragma once
// A message the rules of a data set have for the user. The rules only say it: a screen shows it
// (ShowRuleMessage), an import reports it beside the row it belongs to.
#include <QString>
#include <functional>

namespace pw {

struct RuleMessage {
    enum class Severity { Information, Warning, Critical };
    QString text;
    Severity severity = Severity::Information;
};

// Where the rules put their messages; an empty sink drops them.
using RuleMessageSink = std::function<void(const RuleMessage&)>;

}  // namespace pw
