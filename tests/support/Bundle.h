#pragma once

#include "support/HelperPath.h"
#include "support/TempDir.h"

#include <QFile>

namespace tarnhalt::test {

// Copies the test helper to `relative` below the folder and returns its path,
// so real processes can run from inside (or outside) an application's folder.
inline QString installHelper(const TempDir& dir, const QString& relative)
{
    const QString target = dir.file(relative);
    QDir().mkpath(QFileInfo(target).path());
    QFile::copy(helperPath(), target);
    QFile::setPermissions(target, QFile::permissions(target) | QFile::ExeOwner | QFile::ExeGroup);
    return target;
}

}  // namespace tarnhalt::test
