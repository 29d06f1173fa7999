/*
 * Hands the bytes to the durable writer's file replacement and passes its status back unchanged.
 */
#include "reports/export_file.h"

#include "data/durable/durable_writer.h"

namespace wrenlow {

Status WriteExportFile(FileSystem* fs, const std::filesystem::path& folder, const std::string& name,
                       const std::string& bytes) {
  return durable::ReplaceFile(fs, folder, name, bytes);
}

}  // namespace wrenlow
