// SPDX-License-Identifier: MIT
#pragma once
// A tool's settings written once, as a table of {section, key, member,
// default}; loading, saving, the defaults and the command line's --set
// overrides all follow from it, on the INI module's Windows semantics
// (names compare without case, a value that is no integer counts as missing,
// booleans written 1/0).
//
//   struct MySettings { bool UseExif = true; int Format = 1; QString OutputPath; };
//   const SettingsTable<MySettings>& Table() {
//     static const SettingsTable<MySettings> table{{
//         {"ImageOption", "UseExif", &MySettings::UseExif, true},
//         {"ImageOption", "Format", &MySettings::Format, 1},
//         {"System", "OutputPath", &MySettings::OutputPath, DesktopFolder},  // computed when needed
//     }};
//     return table;
//   }
//   MySettings s = Table().load(IniFile(SettingsPath()));
//   Table().save(s, ini);
//   if (QString e = Table().applyOverrides(cl.sets, ini); !e.isEmpty()) return UsageError(program, e);
#include <QList>
#include <QString>
#include <functional>
#include <initializer_list>
#include <variant>
#include <vector>

#include "common/cli.h"
#include "common/inifile.h"

namespace settings_table_detail {
template <typename... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <typename... F>
Overloaded(F...) -> Overloaded<F...>;
}  // namespace settings_table_detail

template <typename Settings>
class SettingKey {
 public:
  SettingKey(const char* section, const char* key, bool Settings::*member, bool def)
      : section_(QLatin1String(section)), key_(QLatin1String(key)), field_(BoolField{member, def}) {}
  SettingKey(const char* section, const char* key, int Settings::*member, int def)
      : section_(QLatin1String(section)), key_(QLatin1String(key)), field_(IntField{member, def}) {}
  SettingKey(const char* section, const char* key, QString Settings::*member, const char* def)
      : SettingKey(section, key, member, [text = QString::fromUtf8(def)] { return text; }) {}
  // A text default worked out when it is needed (e.g. the desktop folder).
  SettingKey(const char* section, const char* key, QString Settings::*member, std::function<QString()> def)
      : section_(QLatin1String(section)), key_(QLatin1String(key)), field_(TextField{member, std::move(def)}) {}

  const QString& section() const { return section_; }
  const QString& key() const { return key_; }

  void setDefault(Settings& s) const {
    std::visit([&](const auto& f) { s.*f.member = f.defaultValue(); }, field_);
  }
  // Kept out of line: inlined into a caller whose settings record is smaller
  // than a text or integer member, GCC 12 warns (-Warray-bounds) about the
  // branches for the kinds of key that record never has.
  [[gnu::noinline]] void load(const IniFile& ini, Settings& s) const {
    using settings_table_detail::Overloaded;
    std::visit(Overloaded{[&](const BoolField& f) { s.*f.member = ini.readBool(section_, key_, f.def); },
                          [&](const IntField& f) { s.*f.member = ini.readInteger(section_, key_, f.def); },
                          [&](const TextField& f) { s.*f.member = ini.readString(section_, key_, f.def()); }},
               field_);
  }
  [[gnu::noinline]] void save(const Settings& s, IniFile& ini) const {
    using settings_table_detail::Overloaded;
    std::visit(Overloaded{[&](const BoolField& f) { ini.writeBool(section_, key_, s.*f.member); },
                          [&](const IntField& f) { ini.writeInteger(section_, key_, s.*f.member); },
                          [&](const TextField& f) { ini.writeString(section_, key_, s.*f.member); }},
               field_);
  }
  // Whether a --set value fits the key: booleans and integers take integers.
  bool accepts(const QString& value) const {
    return std::holds_alternative<TextField>(field_) || ParseIniInteger(value).has_value();
  }
  bool is(const QString& section, const QString& key) const {
    return section.compare(section_, Qt::CaseInsensitive) == 0 && key.compare(key_, Qt::CaseInsensitive) == 0;
  }

 private:
  struct BoolField {
    bool Settings::*member;
    bool def;
    bool defaultValue() const { return def; }
  };
  struct IntField {
    int Settings::*member;
    int def;
    int defaultValue() const { return def; }
  };
  struct TextField {
    QString Settings::*member;
    std::function<QString()> def;
    QString defaultValue() const { return def(); }
  };

  QString section_, key_;
  std::variant<BoolField, IntField, TextField> field_;
};

template <typename Settings>
class SettingsTable {
 public:
  SettingsTable(std::initializer_list<SettingKey<Settings>> keys) : keys_(keys) {}

  const std::vector<SettingKey<Settings>>& keys() const { return keys_; }
  // The section and name of every key: what --set may name (ToolInfo::settings).
  QList<SettingName> names() const {
    QList<SettingName> names;
    for (const auto& k : keys_) names << SettingName{k.section(), k.key()};
    return names;
  }

  // Every key at its default; members outside the table keep their
  // initialisers.
  Settings defaults() const {
    Settings s;
    for (const auto& k : keys_) k.setDefault(s);
    return s;
  }
  // Every key from the file; a missing key (or no integer where one belongs)
  // gives its default.
  Settings load(const IniFile& ini) const {
    Settings s;
    for (const auto& k : keys_) k.load(ini, s);
    return s;
  }
  // Writes every key in table order (booleans as 1/0); the caller saves.
  void save(const Settings& s, IniFile& ini) const {
    for (const auto& k : keys_) k.save(s, ini);
  }
  // Writes the --set overrides into ini (in memory). A key the table does
  // not hold, or a value that does not fit its key, is refused: returns the
  // usage error's text and changes nothing.
  QString applyOverrides(const QList<SettingOverride>& sets, IniFile& ini) const {
    if (const QString unknown = UnknownSettingError(sets, names()); !unknown.isEmpty()) return unknown;
    for (const SettingOverride& set : sets)
      if (!find(set.section, set.key)->accepts(set.value))
        return QStringLiteral("--set: %1.%2 needs an integer").arg(set.section, set.key);
    for (const SettingOverride& set : sets) {
      const SettingKey<Settings>* key = find(set.section, set.key);
      ini.writeString(key->section(), key->key(), set.value);
    }
    return {};
  }

 private:
  const SettingKey<Settings>* find(const QString& section, const QString& key) const {
    for (const auto& k : keys_)
      if (k.is(section, key)) return &k;
    return nullptr;
  }

  std::vector<SettingKey<Settings>> keys_;
};
