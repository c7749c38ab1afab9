// File extraction: the preparation before the files (folders, batches, the extraction file) and
// the loop over the file entries of the extraction stream, each placed, compared, written,
// listed and recorded for removal. Windows only (file_extraction_win32.cpp).
#pragma once
#include <string>
#include <vector>

#include "engine/installation_data.h"

namespace halberd::install {

// Preparation steps up to the batches before installation: status text 113 at 1 percent, the
// uninstall and shared-files folders, the batches, status text 8. Returns the folders it made
// that nothing but the run can have written into since (none once a batch ran), each folder's
// outermost level first.
std::vector<std::wstring> PrepareFileExtraction();

// The loop over every entry of the open `extraction` file (read at positions through its handle),
// progress 59 to 90; then the extraction file is closed and deleted and the files just written
// are taken out of pending restart operations. A corrupt entry ends the run (exit 2). `made_before`
// are the folders the preparation made, as it returned them: in them, only a name the loop has
// written is looked for.
void ExtractFiles(const engine::InstallationData& data, FileW& extraction,
                  const std::vector<std::wstring>& made_before = {});

}  // namespace halberd::install
