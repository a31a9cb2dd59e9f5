#include "widgets/qttranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "common/mltext.h"

namespace {
// The catalogue hangs off the application object under this name, so that a
// later call finds and replaces it.
const QString kTranslatorName = QStringLiteral("QtBaseTranslator");
}  // namespace

bool ApplyQtTranslations() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return false;
  if (auto* old = app->findChild<QTranslator*>(kTranslatorName, Qt::FindDirectChildrenOnly)) {
    QCoreApplication::removeTranslator(old);
    delete old;
  }
  if (!IsMLTypeSet() || GetMLType() != kMLJapanese) return true;
  auto* translator = new QTranslator(app);
  translator->setObjectName(kTranslatorName);
  if (!translator->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  QCoreApplication::installTranslator(translator);
  return true;
}
