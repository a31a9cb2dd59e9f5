// SPDX-License-Identifier: MIT
#include "widgets/qtlanguage.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "common/mltext.h"

namespace {
// The catalogue hangs off the application object under this name, so that a
// later call finds and replaces it.
const QString kTranslatorName = QStringLiteral("QtBaseTranslator");
// The application font before a Japanese family replaced its own.
const char kDefaultFontProperty[] = "defaultFont";
// The Japanese proportional Gothic the tools are made with.
const QString kPreferredJapaneseFamily = QStringLiteral("IPAPGothic");

// The preferred family when installed, else the first proportional family
// that writes Japanese; empty when there is none.
QString JapaneseFamily() {
  const QStringList families = QFontDatabase::families(QFontDatabase::Japanese);
  if (families.contains(kPreferredJapaneseFamily)) return kPreferredJapaneseFamily;
  for (const QString& family : families)
    if (!QFontDatabase::isFixedPitch(family)) return family;
  return families.value(0);
}

// What Qt writes in the default locale (dates, numbers, the file types of
// the file dialog) follows the chosen language; English keeps the desktop's
// locale.
void ApplyLanguageLocale() {
  QLocale::setDefault(JapaneseChosen() ? QLocale(QLocale::Japanese, QLocale::Japan) : QLocale::system());
}
}  // namespace

bool JapaneseChosen() { return IsMLTypeSet() && GetMLType() == kMLJapanese; }

bool ApplyQtTranslations() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return false;
  ApplyLanguageLocale();
  if (auto* old = app->findChild<QTranslator*>(kTranslatorName, Qt::FindDirectChildrenOnly)) {
    QCoreApplication::removeTranslator(old);
    delete old;
  }
  if (!JapaneseChosen()) return true;
  auto* translator = new QTranslator(app);
  translator->setObjectName(kTranslatorName);
  if (!translator->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  QCoreApplication::installTranslator(translator);
  return true;
}

void ApplyLanguageFont() {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app) return;
  const QFont current = QApplication::font();
  const QVariant saved = app->property(kDefaultFontProperty);
  if (!JapaneseChosen()) {
    if (!saved.isValid() || current.families() != QStringList{JapaneseFamily()}) return;
    // The default font back, at the size the application uses now.
    QFont font = saved.value<QFont>();
    font.setPointSizeF(current.pointSizeF());
    QApplication::setFont(font);
    return;
  }
  const QString family = JapaneseFamily();
  if (family.isEmpty()) return;
  if (!saved.isValid()) app->setProperty(kDefaultFontProperty, current);
  QFont font = current;  // only the family changes
  font.setFamilies({family});
  QApplication::setFont(font);
}
