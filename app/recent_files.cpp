/*
 * Keeps the path list in memory and mirrors it to the profile: loaded once on construction,
 * rewritten whole after a change. With a null profile it works in memory alone.
 */
#include "app/recent_files.h"

#include <QFileInfo>
#include <string>

namespace tivra {

namespace {

std::string KeyFor(int i) { return "RECENT" + std::to_string(i + 1); }

QString Clean(const QString& path) { return QFileInfo(path).absoluteFilePath(); }

}  // namespace

RecentFiles::RecentFiles(Profile* profile) : profile_(profile) {
  if (profile_ == nullptr) return;
  for (int i = 0; i < kMax; ++i) {
    const QString path = QString::fromStdString(profile_->GetProfileString("Tivra", KeyFor(i), ""));
    if (!path.isEmpty() && !paths_.contains(path)) paths_ << path;
  }
}

void RecentFiles::Add(const QString& path) {
  const QString clean = Clean(path);
  paths_.removeAll(clean);
  paths_.prepend(clean);
  while (paths_.size() > kMax) paths_.removeLast();
  Save();
}

void RecentFiles::Remove(const QString& path) {
  // Loaded entries stay as the profile gave them, so the path is tried both cleaned and as given.
  if (paths_.removeAll(Clean(path)) + paths_.removeAll(path) > 0) Save();
}

void RecentFiles::Save() {
  if (profile_ == nullptr) return;
  for (int i = 0; i < kMax; ++i) {
    // Slots past the end are blanked, or a removed path would return at the next start.
    const std::string value = i < paths_.size() ? paths_[i].toStdString() : std::string();
    profile_->WriteProfileString("Tivra", KeyFor(i), value);
  }
}

}  // namespace tivra
