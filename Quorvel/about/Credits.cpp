#include "Quorvel/about/Credits.hpp"

// Stand-ins until the product's real credits are filled in: conventional placeholder names and the reserved
// example.com domain, so that no real person or site is named by mistake.

namespace quorvel::about::credits {

QUrl productWebsite() {
    return QUrl(QStringLiteral("https://example.com/quorvel"));
}

QString copyright() {
    return QStringLiteral("© 2025 The Quorvel Developers");
}

PersonCredit developer() {
    return {QStringLiteral("The Quorvel Developers"), std::nullopt, std::nullopt, std::nullopt};
}

PersonCredit simplifiedChineseLocalizer() {
    return {QStringLiteral("王小明"), QStringLiteral("zh-Hans"), QStringLiteral("Wang Xiaoming"),
            QUrl(QStringLiteral("https://example.com/wang-xiaoming"))};
}

PersonCredit traditionalChineseLocalizer() {
    return {QStringLiteral("陳大文"), QStringLiteral("zh-Hant"), QStringLiteral("Chan Tai-man"),
            QUrl(QStringLiteral("https://example.com/chan-tai-man"))};
}

PersonCredit firstTester() {
    return {QStringLiteral("Erika Mustermann"), QStringLiteral("de"), std::nullopt,
            QUrl(QStringLiteral("https://example.com/erika-mustermann"))};
}

PersonCredit secondTester() {
    return {QStringLiteral("Max Mustermann"), QStringLiteral("de"), std::nullopt,
            QUrl(QStringLiteral("https://example.com/max-mustermann"))};
}

} // namespace quorvel::about::credits
