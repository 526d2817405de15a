#include "Catalog.h"

#include <array>

namespace changetocon::form {
namespace {

struct Entry {
  TextId id;
  const char* chinese;
  const char* english;
};

// One line per text, in the order of TextId (checked below). The English
// labels of the form are short: they must fit the controls the Chinese
// words were laid out for.
constexpr Entry kEntries[] = {
    {TextId::CaptionName, "Vexora解码", "changetocon"},
    {TextId::HintCaption, "HInt", "Hint"},
    {TextId::ConversionComplete, "转换完成", "Conversion complete"},
    {TextId::WaitingForConversion, "等待转换", "Waiting for conversion"},

    {TextId::PathLabel, "选择转换的文件", "Package"},
    {TextId::Browse, "浏览", "Browse…"},
    {TextId::Convert, "转换", "Convert"},
    {TextId::Cancel, "取消", "Cancel"},
    {TextId::TablesGroup, "输出参数", "Parameter tables"},
    {TextId::StitchTable, "度目", "Stitch table"},
    {TextId::SpeedTable, "速度", "Speed table"},
    {TextId::OutputToggle, "输出到", "Output"},
    {TextId::OutputChoose, "选择…", "Choose…"},
    {TextId::PackageFilterName, "001", "Packages"},
    {TextId::BesidePackages, "各包所在的文件夹", "The folder of each package"},
    {TextId::OpenFolder, "打开文件夹", "Open folder"},
    {TextId::OpenFolderQuestion, "打开文件夹？", "Open the folder?"},
    {TextId::FolderNotOpened, "无法打开文件夹", "Cannot open the folder"},
    {TextId::NoFileManager, "没有找到能打开文件夹的文件管理器，请自己打开上面的路径",
     "no file manager was found to open it; open the path above yourself"},
    {TextId::OpenPathYourself, "{1}，请自己打开上面的路径", "{1}; open the path above yourself"},
    {TextId::SettingsMenu, "设置", "Settings"},
    {TextId::ImageLimitMenu, "解压上限", "Unpack limit"},
    {TextId::ImageLimitDefault, "{1}（默认）", "{1} (default)"},
    {TextId::ProgressCaption, "{1}% — {2}", "{1}% — {2}"},

    {TextId::ResultsPackageColumn, "包", "Package"},
    {TextId::ResultsResultColumn, "结果", "Result"},
    {TextId::ResultsDetailColumn, "写出的文件或原因", "Files written or reason"},
    {TextId::CopyList, "复制列表", "Copy list"},
    {TextId::SaveList, "保存为文本…", "Save as text…"},
    {TextId::Close, "关闭", "Close"},
    {TextId::SaveListFailed, "无法保存列表", "Cannot save the list"},
    {TextId::SavedListName, "转换结果.txt", "conversion results.txt"},
    {TextId::TextFilterName, "文本文件", "Text files"},
    {TextId::FolderKind, "文件夹", "Folder"},
    {TextId::ByteCount, "{1} 字节", "{1} byte{1s}"},

    {TextId::SystemNotFound, "找不到该文件或文件夹，请检查它是否已被移动、删除，或 U 盘是否已拔出",
     "the file or folder cannot be found; check whether it was moved or deleted, or the USB stick taken out"},
    {TextId::SystemNoPermission, "没有权限，请检查文件或文件夹的权限，或换一个文件夹",
     "permission denied; check the permissions of the file or folder, or use another folder"},
    {TextId::SystemReadOnly, "磁盘是只读的，请检查 U 盘是否写保护，或换一个文件夹",
     "the disk is read-only; check whether the USB stick is write-protected, or use another folder"},
    {TextId::SystemDiskFull, "磁盘空间不足，请腾出空间或换一个磁盘",
     "the disk is full; free some space or use another disk"},
    {TextId::SystemIsFolder, "这里是一个文件夹，不是文件；请选择文件，或移走挡路的同名文件夹",
     "this is a folder, not a file; choose a file, or move away the folder of the same name"},
    {TextId::SystemInTheWay, "同名的文件或文件夹挡住了去路，请移走或改名后重试",
     "a file or folder of the same name is in the way; move or rename it and try again"},
    {TextId::SystemNameTooLong, "文件名或路径太长，请缩短名称或移到较浅的文件夹",
     "the file name or path is too long; shorten the name or move it to a folder nearer the top"},
    {TextId::SystemBusy, "文件正被其他程序使用，请关闭该程序后重试",
     "the file is in use by another program; close that program and try again"},
    {TextId::SystemIoError, "磁盘读写出错，请检查 U 盘或磁盘是否连接良好，然后重新复制该文件",
     "the disk could not be read or written; check that the USB stick or disk is connected well, then copy the "
     "file again"},
    {TextId::SystemLinkLoop, "路径中的链接太多或成环，请检查路径", "too many links in the path, or a loop; check the path"},
    {TextId::SystemDeviceGone, "U 盘或磁盘已拔出或未就绪，请重新插好后重试",
     "the USB stick or disk was taken out or is not ready; plug it in again and try again"},

    {TextId::ArchiveHeader, "归档头", "the archive header"},
    {TextId::MemberNamed, "成员 {1}", "member {1}"},
    {TextId::WithReason, "{1}（{2}）", "{1} ({2})"},
    {TextId::Damaged, "文件 {1} 已损坏：{2}，请重新复制该文件", "File {1} is damaged: {2}; copy the file again"},
    {TextId::SparseHeaderCut, "（稀疏扩展头不完整）", " (its sparse extension header is incomplete)"},
    {TextId::MetadataRecordCut, "（元数据记录不完整）", " (its metadata record is incomplete)"},
    {TextId::CannotOpenFile, "无法打开文件 {1}", "Cannot open file {1}"},
    {TextId::CannotReadFile, "无法读取文件 {1}", "Cannot read file {1}"},
    {TextId::EmptyFile, "文件为空或不足两个字节", "the file is empty or shorter than two bytes"},
    {TextId::NotGzip, "不是 gzip 压缩的 .001 包", "it is not a gzip-compressed .001 package"},
    {TextId::GzipCutShort, "压缩数据不完整", "the compressed data is cut short"},
    {TextId::GzipChecksum, "CRC 校验不符", "the CRC check does not match"},
    {TextId::GzipLength, "解压后的长度与记录不符", "the unpacked length does not match the recorded length"},
    {TextId::GzipHeaderChecksum, "gzip 头校验不符", "the gzip header check does not match"},
    {TextId::GzipDataCorrupt, "压缩数据有误", "the compressed data is corrupt"},
    {TextId::ImageTooLarge, "文件 {1} 太大：解压后超过 {2}；如确需转换，请右键单击窗口，在“设置”中调高解压上限",
     "File {1} is too large: over {2} unpacked; to convert it anyway, right-click the window and raise the unpack limit "
     "in its settings"},
    {TextId::LinkTargetsTooLarge, "文件 {1}：为硬链接 {2} 再次读取或复制目标会超过 {3}；如确需处理，请右键单击窗口，在“设置”中调高解压上限",
     "File {1}: reading or copying link targets again for the hard link {2} would pass {3}; to go on anyway, "
     "right-click the window and raise the unpack limit in its settings"},
    {TextId::MemberPastEnd, "{1} 超出归档末尾{2}", "{1} runs past the end of the archive{2}"},
    {TextId::MemberSizeInvalid, "{1} 的大小无效", "the size of {1} is invalid"},
    {TextId::MemberSizeNotNumber, "{1} 的大小字段不是数字（偏移 {2}）", "the size field of {1} is not a number (offset {2})"},
    {TextId::MemberTooShort, "{1} 太短（需要至少 {2} 字节，只有 {3} 字节）",
     "{1} is too short (it needs at least {2} bytes and has {3})"},
    {TextId::OutOfMemory, "内存不足，无法处理文件 {1}", "Not enough memory to process file {1}"},
    {TextId::OutOfMemoryInMember, "内存不足，无法处理文件 {1} 的{2}", "Not enough memory to process {2} of file {1}"},
    {TextId::CannotWriteOutput, "无法写入输出文件 {1}", "Cannot write output file {1}"},
    {TextId::CannotWriteOutputMember, "无法写入输出文件 {1}（{2}）", "Cannot write output file {1} ({2})"},
    {TextId::CannotMakeOutputFolder, "无法创建输出文件夹 {1}", "Cannot create output folder {1}"},
    {TextId::CheckFolderPath, "请检查路径，或换一个输出文件夹", "check the path, or choose another output folder"},
    {TextId::OutputIsPackage, "无法写入输出文件 {1}：它就是要转换的包文件",
     "Cannot write output file {1}: it is the package being converted"},
    {TextId::ConversionCancelledOf, "已取消 {1} 的转换，没有写入任何文件",
     "Conversion of {1} cancelled; no file was written"},
    {TextId::LinkInTheWay, "无法解包{1}：{2} 是一个链接，解包不会经由链接写入",
     "Cannot unpack {1}: {2} is a link, and unpacking never writes through a link"},
    {TextId::UnexpectedFault, "处理文件 {1} 时本工具出现意外错误，没有写入任何文件",
     "An unexpected fault of this tool stopped file {1}; no file was written"},
    {TextId::FileFailed, "文件 {1} 处理失败", "File {1} could not be processed"},
    {TextId::ErrorCode, "错误代码 {1}", "error code {1}"},

    {TextId::MemberAtRow, "{1} 第 {2} 行", "{1}, row {2}"},
    // Several rows: "3、5、9" / "3, 5 and 9", then, past them, how many more.
    {TextId::MemberAtRows, "{1} 第 {2} 行", "{1}, rows {2}"},
    {TextId::MemberAtRowsAndMore, "{1} 第 {2} 行及另外 {3} 行", "{1}, rows {2} and {3} more"},
    {TextId::LastRowSeparator, "、", " and "},
    {TextId::DuplicateMember, "{1} 重复，已忽略", "{1} appears twice; the second is ignored"},
    {TextId::MemberBeforeRowTable, "{1} 位于行表（.CNT）之前，未并入 .con",
     "{1} comes before the row table (.CNT); not merged into the .con"},
    {TextId::YarnBlockOutside, "{1}：纱嘴块位于成员之外", "{1}: the yarn carrier block lies outside the member"},
    {TextId::YarnEntriesPastEnd, "{1}：纱嘴条目超出成员末尾", "{1}: yarn carrier entries run past the end of the member"},
    {TextId::YarnEntrySkippedListFull, "{1}：跳过无效的纱嘴条目（第 {2} 组已有 16 个位置）",
     "{1}: invalid yarn carrier entry skipped (list {2} already has 16 places)"},
    {TextId::YarnEntrySkippedBadList, "{1}：跳过无效的纱嘴条目（组号 {2} 无效）",
     "{1}: invalid yarn carrier entry skipped (list number {2} is invalid)"},
    {TextId::ControlBlockOutside, "{1}：控制块位于成员之外", "{1}: the control block lies outside the member"},
    {TextId::ControlEntriesCut, "{1}：控制条目被截断", "{1}: control entries cut short"},
    {TextId::UnsafeMemberName, "{1} 的名称不安全，未解包", "the name of {1} is unsafe; not unpacked"},
    {TextId::MemberNameRefused, "{1} 未解包：{2}", "{1} not unpacked: {2}"},
    {TextId::NameHasReservedCharacter, "名称含有 FAT、exFAT 和 Windows 不接受的字符“{1}”",
     "its name holds the character “{1}”, which FAT, exFAT and Windows do not take"},
    {TextId::NameHasControlCharacter, "名称含有 FAT、exFAT 和 Windows 不接受的控制字符 {1}",
     "its name holds the control character {1}, which FAT, exFAT and Windows do not take"},
    {TextId::NameEndsInDot, "“{1}”以点结尾，Windows 会去掉它", "“{1}” ends in a dot, which Windows drops"},
    {TextId::NameEndsInSpace, "“{1}”以空格结尾，Windows 会去掉它", "“{1}” ends in a space, which Windows drops"},
    {TextId::NameIsDeviceName, "“{1}”是 Windows 的设备名", "“{1}” is a device name on Windows"},
    {TextId::NameIsToolsOwn, "“{1}”是 changetocon 自己的临时文件和锁文件的名字形式",
     "“{1}” has the form of changetocon's own temporary and lock files"},
    {TextId::MemberNotWritten, "{1} 无法写出，已跳过", "{1} cannot be written; skipped"},
    {TextId::NotAFileName, "不是文件名", "not a file name"},
    {TextId::NameNotInCodePage, "名称既不是 UTF-8，也不是本机代码页 {1} 中的文字",
     "its name is neither UTF-8 nor text in this system's code page {1}"},
    {TextId::MemberReplacedByTar, "{1} 被归档副本 KnitCA1.tar 覆盖", "{1} replaced by the archive copy KnitCA1.tar"},
    {TextId::MemberReplacedByLater, "{1} 被后面的同名成员覆盖（{2}）",
     "{1} replaced by a later member of the same name ({2})"},
    {TextId::MemberReplacedByLaterCase, "{1} 被后面的成员 {2} 覆盖（此文件夹不区分大小写，两者是同一个名称）",
     "{1} replaced by the later member {2} (this folder does not tell case apart: one name)"},
    {TextId::SecondPackageSkipped, "{1}：未转换：它的输出文件会覆盖刚为 {2} 写出的文件",
     "{1}: not converted: its output files would replace those just written for {2}"},
    {TextId::SparseMemberSkipped, "{1} 是稀疏文件，不支持，已跳过", "{1} is a sparse file, which is not supported; skipped"},
    {TextId::TrailingBytesIgnored, "压缩数据之后的 {1} 字节已忽略", "{1} byte{1s} after the compressed data ignored"},
    {TextId::TrailingGzipIgnored, "压缩数据之后的 {1} 字节已忽略（其中含有另一段 gzip 数据）",
     "{1} byte{1s} after the compressed data ignored (they hold another gzip stream)"},
    {TextId::MemberNameUnreadable, "偏移 {1} 处的成员的长名称无法完整读取，已跳过",
     "the long name of the member at offset {1} cannot be read whole; skipped"},
    {TextId::LinkTargetMissing, "{1} 是指向 {2} 的硬链接，而归档中之前没有这个文件，已跳过",
     "{1} is a hard link to {2}, which is no earlier file of the archive; skipped"},
    {TextId::LinkTargetUnreadable, "{1} 是硬链接，其目标名称无法完整读取，已跳过",
     "{1} is a hard link whose target's name cannot be read whole; skipped"},
    {TextId::LinkTargetNotWritten, "{1} 是指向 {2} 的硬链接，而该文件未解包，已跳过",
     "{1} is a hard link to {2}, which was not unpacked; skipped"},
    {TextId::SymbolicLinkSkipped, "{1} 是指向 {2} 的符号链接，不会创建，已跳过",
     "{1} is a symbolic link to {2}, which is never created; skipped"},
    {TextId::MalformedPaxHeader, "偏移 {1} 处的 pax 扩展头已损坏，无法读取的部分已忽略",
     "the pax extended header at offset {1} is malformed; what cannot be read of it is ignored"},
    {TextId::InPackage, "{1}：{2}", "{1}: {2}"},
    {TextId::WarningsHeading, "警告：", "Warnings:"},
    {TextId::MoreWarnings, "……另有 {1} 条警告", "… and {1} more warning{1s}"},
    // Several warnings on one line, each numbered so that its end is plain.
    {TextId::NumberedWarning, "（{1}）{2}", "({1}) {2}"},
    {TextId::ConversionFailed, "转换失败。", "Conversion failed."},
    {TextId::WrittenAnyway, "已写出：", "Written: "},
    {TextId::NameSeparator, "、", ", "},

    {TextId::SelectionCount, "{1} 个文件：", "{1} files: "},
    {TextId::SelectionMore, " 等", " and more"},
    {TextId::CannotReadPackage, "无法读取此包：{1}", "Cannot read this package: {1}"},
    {TextId::PatternSize, "图案 {1} × {2}", "Pattern {1} × {2}"},
    {TextId::NoPattern, "没有图案", "No pattern"},
    {TextId::RowCounts, "，{1} 行，其中 {2} 行带纱嘴", ", {1} row{1s}, {2} of them with yarn carriers"},
    {TextId::RecordCounts, "参数记录 {1} 条，控制记录 {2} 条，", "{1} parameter record{1s}, {2} control record{2s}, "},
    {TextId::DstWritten, "将写出 .dst", "a .dst will be written"},
    {TextId::DstNotWritten, "不写出 .dst", "no .dst"},
    {TextId::EarlyMembersNote, "注意：{1} 位于行表（.CNT）之前，未并入 .con",
     "Note: {1} before the row table (.CNT), not merged into the .con"},
    {TextId::WarningCount, "{1} 条警告", "{1} warning{1s}"},
    {TextId::FactsSeparator, "；", "; "},
    {TextId::ReadingFacts, "正在读取包的内容……", "Reading the package…"},
    {TextId::PlanWrites, "将写出 {1} 个文件", "Writes {1} file{1s}"},
    {TextId::PlanReplaces, "，替换 {1} 个", ", replaces {1}"},
    {TextId::PlanRemoves, "，删除旧文件 {1} 个", ", removes {1} old"},
    {TextId::PlanBlockedOpen, "（", " ("},
    {TextId::PlanBlockedClose, "）", ")"},
    {TextId::PlanPartSeparator, "，", ", "},
    {TextId::PlanReadOnlyCount, "只读 {1} 个", "{1} read-only"},
    {TextId::PlanInUseCount, "被占用 {1} 个", "{1} in use"},
    {TextId::PlanInTheWayCount, "同名文件夹 {1} 个", "{1} folder{1s} in the way"},
    {TextId::PlanPackageCount, "是包本身 {1} 个", "{1} is the package"},
    {TextId::PlanWillFail, "，转换将失败", ": will fail"},
    {TextId::PlanNothing, "不会写出文件", "No file will be written"},
    {TextId::PlanInto, "输出到 {1}", "Into {1}"},
    {TextId::PlanFolderToBeMade, "（将新建此文件夹）", " (made first)"},
    {TextId::PlanNotAFolder, "输出位置不是文件夹：{1}", "Not a folder: {1}"},
    {TextId::PlanNotWritable, "输出文件夹不可写入：{1}", "The output folder cannot be written to: {1}"},
    {TextId::PlanActionNew, "新建", "new"},
    {TextId::PlanActionReplace, "替换", "replace"},
    {TextId::PlanActionRemove, "删除（本次不生成）", "remove (not made now)"},
    {TextId::PlanActionReplaceOrRemove, "替换或删除", "replace or remove"},
    {TextId::PlanBlockReadOnly, "只读：无法替换", "read-only: kept"},
    {TextId::PlanBlockInUse, "被其他程序占用", "in use by another program"},
    {TextId::PlanBlockFolder, "同名文件夹挡住", "a folder is in the way"},
    {TextId::PlanBlockPackage, "是包本身", "is the package itself"},
    {TextId::PlanFileColumn, "文件", "File"},
    {TextId::PlanActionColumn, "操作", "Action"},
    {TextId::PlanSizeColumn, "现有大小", "Existing size"},
    {TextId::PlanTimeColumn, "修改时间", "Modified"},
    {TextId::PlanNoteColumn, "说明", "Note"},
    {TextId::SizeBytes, "{1} 字节", "{1} bytes"},
    {TextId::SizeKilobytes, "{1} KB", "{1} KB"},
    {TextId::SizeMegabytes, "{1} MB", "{1} MB"},
    {TextId::BatchPlan, "{1} 个包：将替换或删除现有文件 {2} 个", "{1} packages: {2} existing file{2s} replaced or removed"},
    {TextId::BatchPlanNone, "{1} 个包：不会替换现有文件", "{1} packages: no existing file is replaced"},
    {TextId::BatchPlanFolders, "，在 {1}", " in {1}"},
    {TextId::NoFilesWritten, "没有写出文件", "No files written"},
    {TextId::WroteFiles, "已写出 {1} 个文件", "Wrote {1} file{1s}"},
    {TextId::IntoFolder, "到 {1}", " to {1}"},
    {TextId::ListFollows, "：", ":"},
    {TextId::Converting, "正在转换 {1}……", "Converting {1}…"},
    {TextId::ConvertingOneOf, "正在转换 {1}/{2}：{3}……", "Converting {1}/{2}: {3}…"},
    {TextId::DoneLine, "转换完成：已写出 {1} 个文件", "Converted: wrote {1} file{1s}"},
    {TextId::WarningsSuffix, "，{1} 条警告", ", {1} warning{1s}"},
    {TextId::FailedLine, "转换失败：{1}", "Conversion failed: {1}"},
    {TextId::Cancelling, "正在取消……", "Cancelling…"},
    {TextId::CancelledNothingWritten, "已取消，没有写入任何文件", "Cancelled; no file was written"},
    {TextId::BatchHeadline, "共 {1} 个包：{2} 个完成", "{1} package{1s}: {2} done"},
    {TextId::BatchAllWarned, "（都有警告）", " (all with warnings)"},
    {TextId::BatchSomeWarned, "（其中 {1} 个有警告）", " ({1} of them with warnings)"},
    {TextId::BatchFailed, "，{1} 个失败", ", {1} failed"},
    {TextId::BatchCancelled, "，{1} 个已取消", ", {1} cancelled"},
    {TextId::BatchNotStarted, "，{1} 个未开始", ", {1} not started"},
    {TextId::DetailNotStarted, "已取消，未转换", "cancelled before it started"},
    {TextId::OutcomeDone, "完成", "Done"},
    {TextId::OutcomeWarnings, "有警告", "Warnings"},
    {TextId::OutcomeFailed, "失败", "Failed"},
    {TextId::OutcomeCancelled, "已取消", "Cancelled"},
    {TextId::OutcomeNotStarted, "未开始", "Not started"},
    {TextId::RowFiles, "{1} 个文件：{2}", "{1} file{1s}: {2}"},
    {TextId::RowWarnings, "{1} 条警告：{2}", "{1} warning{1s}: {2}"},
    {TextId::NothingWritten, "没有写入任何文件", "No file was written"},
    {TextId::WhereLine, "输出到：{1}", "Output to: {1}"},
    {TextId::RemovedFiles, "已删除上次转换的 {1} 个文件（本次不再生成）：{2}",
     "Removed {1} file{1s} of an earlier conversion that this one does not make: {2}"},
    {TextId::RowRemoved, "删除了上次转换的 {1} 个文件：{2}", "Removed {1} earlier file{1s}: {2}"},
    {TextId::RecoveryCompleted, "{1}：已补完上次中断的转换留下的一组文件（{2} 个文件）",
     "{1}: completed the set of an interrupted run ({2} file{2s})"},
    {TextId::RecoveryUndone, "{1}：已撤销上次中断的转换留下的一组文件（删除了 {2} 个临时文件）",
     "{1}: undid the set of an interrupted run (its {2} temporary file{2s} removed)"},
    {TextId::BatchListDone, "已处理 {1}/{2} 个包", "{1}/{2} packages ended"},
    {TextId::BatchListNoFailure, "，无失败", ", none failed"},
    {TextId::BatchListFailed, "：失败 {1} 个", ": {1} failed"},
    {TextId::BatchListWarned, "，有警告 {1} 个", ", {1} with warnings"},
    {TextId::FailuresOnly, "只看失败", "Failures only"},
    {TextId::DetailsHint, "选中一行，这里显示它的全部内容", "Select a row to read all of it here"},
    {TextId::BatchTipMore, "另有 {1} 个失败", "{1} more failed"},
    {TextId::PlanWritesInto, "将写出 {1} 个文件到 {2}", "Writes {1} file{1s} to {2}"},
    {TextId::BatchPlanInto, "，输出到 {1}", ", into {1}"},

    {TextId::Usage,
     "用法：changetocon-gui [选项] [包或文件夹…]\n"
     "打开转换窗口，选中给出的 .001 包；文件夹代表其中的 .001 包。\n"
     "\n"
     "  --convert      立即转换给出的包\n"
     "  --lang zh|en   窗口的语言：zh 中文，en 英文\n"
     "  --help         显示此帮助并退出\n"
     "  --             其后的参数都是包或文件夹，即使以 - 开头\n",
     "Usage: changetocon-gui [OPTION]... [PACKAGE OR FOLDER]...\n"
     "Opens the converter's window with the given .001 packages chosen; a folder\n"
     "stands for the .001 packages in it.\n"
     "\n"
     "  --convert      convert the given packages at once\n"
     "  --lang zh|en   the window's language: zh Chinese, en English\n"
     "  --help         show this help and exit\n"
     "  --             every argument after it is a package or folder, even one\n"
     "                 that starts with -\n"},
    {TextId::UnknownOption, "未知的选项 {1}", "unknown option {1}"},
    {TextId::LanguageMissing, "--lang 需要一个值：zh 或 en", "--lang needs a value: zh or en"},
    {TextId::LanguageUnknown, "--lang 的值 {1} 无效：应为 zh 或 en", "--lang {1} is not a language: use zh or en"},
};

constexpr bool InIdOrder() {
  std::size_t index = 0;
  for (const Entry& entry : kEntries) {
    if (static_cast<std::size_t>(entry.id) != index++) return false;
  }
  return index == kTextCount;
}
static_assert(InIdOrder(), "kEntries must hold every TextId once, in the enum's order");

}  // namespace

std::string_view Pattern(Language language, TextId id) {
  const std::size_t index = static_cast<std::size_t>(id);
  if (index >= kTextCount) return {};
  return language == Language::English ? kEntries[index].english : kEntries[index].chinese;
}

std::string Say(Language language, TextId id, std::initializer_list<std::string_view> values) {
  const std::string_view pattern = Pattern(language, id);
  std::string text;
  text.reserve(pattern.size());
  for (std::size_t at = 0; at < pattern.size();) {
    // "{n}": one digit between braces, the n-th value; "{ns}": an English
    // plural's "s", left out when the n-th value is "1". Anything else is
    // copied as it is.
    const bool numbered = pattern[at] == '{' && at + 2 < pattern.size() && pattern[at + 1] >= '1' &&
                          pattern[at + 1] <= '9';
    const std::size_t number = numbered ? static_cast<std::size_t>(pattern[at + 1] - '0') : 0;
    if (numbered && number <= values.size()) {
      const std::string_view value = values.begin()[number - 1];
      if (pattern[at + 2] == '}') {
        text += value;
        at += 3;
        continue;
      }
      if (pattern[at + 2] == 's' && at + 3 < pattern.size() && pattern[at + 3] == '}') {
        if (value != "1") text += 's';
        at += 4;
        continue;
      }
    }
    text += pattern[at++];
  }
  return text;
}

std::string_view LanguageCode(Language language) { return language == Language::English ? "en" : "zh"; }

std::optional<Language> LanguageFromCode(std::string_view code) {
  if (code == "zh") return Language::Chinese;
  if (code == "en") return Language::English;
  return std::nullopt;
}

std::optional<Language> LanguageOfLocale(std::string_view locale) {
  // "language[_territory][.codeset][@modifier]": only the language counts.
  const std::string_view language = locale.substr(0, locale.find_first_of("_.@"));
  if (language.empty() || language == "C" || language == "POSIX") return std::nullopt;
  return language == "zh" ? Language::Chinese : Language::English;
}

std::optional<Language> LanguageOfLocaleVariables(const char* lcAll, const char* lcMessages, const char* lang) {
  for (const char* value : {lcAll, lcMessages, lang}) {
    if (value != nullptr && *value != '\0') return LanguageOfLocale(value);
  }
  return std::nullopt;
}

Language ChooseLanguage(std::optional<Language> system, std::optional<Language> setting,
                        std::optional<Language> commandLine) {
  if (commandLine) return *commandLine;
  if (setting) return *setting;
  return system.value_or(Language::Chinese);
}

}  // namespace changetocon::form
