/*
 * Builds a one-field page that edits a shared settings object directly: the field starts with the
 * stored address, and each change of its text is written back at once, with no separate save step
 * here.
 */
#include "ui/settings/settings_tab_servidor.h"

#include "ui/settings/app_settings_parts.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace orvia {

SettingsTabServidor::SettingsTabServidor(ServidorSettings* state, QWidget* parent) : QScrollArea(parent) {
    QWidget* content = nullptr;
    QVBoxLayout* col = setUpScrollingPage(this, QStringLiteral("settingsTabServidor"), content);
    col->addWidget(settingsLabel(QStringLiteral("URL del Servidor Backend (API Laravel):"), content, 15,
                                 QFont::Bold, Theme::Navy));
    col->addWidget(settingsLabel(QStringLiteral("Configura la IP o dominio del servidor central o local."),
                                 content, 13, QFont::Normal, Theme::Slate500));
    col->addWidget(settingsLabel(QStringLiteral("URL Base"), content, 12, QFont::DemiBold, Theme::Slate500));
    auto* baseUrl = selectAllOnTap(new QLineEdit(content));
    baseUrl->setObjectName(QStringLiteral("baseUrlField"));
    baseUrl->setPlaceholderText(QStringLiteral("http://192.168.1.10/orvia/public"));
    baseUrl->setStyleSheet(settingsFieldStyle());
    baseUrl->setText(state->baseUrl);
    // Connected after setText(), so filling in the stored address doesn't write it back. The
    // lambda keeps the raw state pointer, so the settings object has to live as long as this tab
    // can be edited.
    connect(baseUrl, &QLineEdit::textChanged, this, [state](const QString& s) { state->baseUrl = s; });
    col->addWidget(baseUrl);
    col->addStretch(1);
}

} // namespace orvia
