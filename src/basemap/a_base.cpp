/*
 * Keeps one shared TaBase, whose two folders both start as the program's folder.
 */
#include "basemap/a_base.h"

#include "platform/p_files.h"
#include "services/r_base.h"

namespace {
std::unique_ptr<TaBase> faBase;
}

TaBase::TaBase() = default;
TaBase::~TaBase() = default;

TaBase& aBase() {
  if (!faBase) {
    faBase = std::make_unique<TaBase>();
    faBase->basedir = programFolder();
    faBase->configdir = faBase->basedir;
  }
  return *faBase;
}

// Ends references from aBase(); its next call builds afresh.
void releaseABase() { faBase.reset(); }
