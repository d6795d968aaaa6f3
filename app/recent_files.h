#pragma once
// File > Open Recent: the last eight experiments and CA files opened or
// saved, newest first, kept in the profile under "RECENT1" ... "RECENT8" of
// section "Tivra" so that they outlive the run.

#include <QString>
#include <QStringList>

#include "engine/host.h"

namespace tivra {

class RecentFiles {
 public:
  static constexpr int kMax = 8;

  explicit RecentFiles(Profile* profile);
  // Moves `path` to the front (an absolute, clean form of it), drops the
  // oldest beyond eight, and saves the list.
  void Add(const QString& path);
  // Forgets `path` (it could not be opened any more) and saves the list.
  void Remove(const QString& path);
  const QStringList& Paths() const { return paths_; }

 private:
  void Save();

  Profile* profile_;
  QStringList paths_;
};

}  // namespace tivra
