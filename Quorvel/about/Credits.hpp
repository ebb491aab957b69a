#pragma once

// The product's own content for the About window and the release notes: the website, the copyright notice and
// the people credited, each written once.

#include <QString>
#include <QUrl>

#include <optional>

namespace quorvel::about {

struct PersonCredit {
    /// The name as written in its own script.
    QString title;
    /// The language the name is typeset for ("zh-Hans"); none for the interface's language.
    std::optional<QString> titleLocaleId;
    std::optional<QString> romanizedTitle;
    std::optional<QUrl> website;
};

namespace credits {

QUrl productWebsite();
QString copyright();

PersonCredit developer();
PersonCredit simplifiedChineseLocalizer();
PersonCredit traditionalChineseLocalizer();
PersonCredit firstTester();
PersonCredit secondTester();

} // namespace credits

} // namespace quorvel::about
