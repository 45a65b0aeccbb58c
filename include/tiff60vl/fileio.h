/* The memory-mapped file with record and field parsing, and the padded-string helpers. */
#ifndef TIFF60VL_FILEIO_H
#define TIFF60VL_FILEIO_H

#include <tiff60vl/export.h>

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#include <exception>
#include <memory>
#include <string>

/** \brief How CMappedFile::OpenCreateMappedFile opens a file (access, sharing, creation). */
enum MappdFileUsePolicy : int32_t {
  MappdFilePrivateTemp = 0,    /**< read/write, not shared, always created anew */
  MappdFilePrivateLog = 1,     /**< read/write, not shared, opened if it exists */
  MappdFileSharedTemp = 2,     /**< read/write, shared for reading and writing, always created anew */
  MappdFileSharedLog = 3,      /**< read/write, shared for reading and writing, opened if it exists (the library log) */
  MappdFileUpdateExisting = 4, /**< read/write, shared, the file must exist; never cut on closing */
  MappdFileReadExclusive = 5,  /**< read only, not shared, the file must exist */
  MappdFileReadShared = 6      /**< read only, shared with other readers, the file must exist */
};

/** \brief 0: a temporary file is created anew; other: it is opened if it exists. */
enum TempFileUsePolicy : int32_t { TempFileCreateNew = 0, TempFileOpenExisting = 1 };

/** \brief 0: a log file is created anew; other: it is opened if it exists. */
enum LogFilePolicy : int32_t { LogFileCreateNew = 0, LogFileOpenExisting = 1 };

/** \brief For WriteASCIIToFile: 0 counts a terminating zero when checking that a text fits; other values do not. */
enum MappdFileWritePolicy : int32_t { MappdFileCountTerminator = 0, MappdFileIgnoreTerminator = 1 };

/** \brief Thrown by value when a file cannot be opened or mapped.
 *
 * code is the system error number (2 file not found, 3 path not found, 32 sharing violation, ...) or 12 for a
 * policy the operation refuses. message is one of the fixed texts; the "OpenCreateMappedFile fails, err = %d"
 * text lives in a per-thread buffer that the next failed opening on the same thread overwrites.
 */
struct TIFF60VL_API sMapdFileException : std::exception {
  int32_t code;
  const char* message;

  sMapdFileException(int32_t errorCode, const char* text) noexcept : code(errorCode), message(text) {}
  const char* what() const noexcept override { return message; }
};

/** \brief A whole file seen as one byte array through a memory mapping, with a current offset that the record
 * parsing and the write operations move.
 *
 * Every parsing operation stays below GetMappedAddr's size; every write stays inside the mapping (a write that
 * does not fit is cut or refused, never carried past it). Opening reserves the room an appending writer needs:
 * the mapping is never grown afterwards, and closing cuts a created or appended file at the current offset.
 * Opening and mapping failures throw sMapdFileException; nothing else throws.
 */
class TIFF60VL_API CMappedFile {
 public:
  /** \brief Nothing open; every field at its initial value. */
  CMappedFile();
  /** \brief Opens for reading only: policy must be 5 or 6, else code 12 is thrown. */
  CMappedFile(const char* fileName, MappdFileUsePolicy policy);
  /** \brief OpenCreateMappedFile(fileName, policy, extraSize). */
  CMappedFile(const char* fileName, MappdFileUsePolicy policy, uint32_t extraSize);
  /** \brief Closes the file (cutting it as CloseMappedFile does) and frees the parsing sets. */
  virtual ~CMappedFile();

  CMappedFile(const CMappedFile&) = delete;
  CMappedFile& operator=(const CMappedFile&) = delete;

  /** \brief Closes what is open, returns every field to its initial value (both policies included), then opens
   * and maps the file with extraSize bytes of room behind its end. With room the offset starts at the old end.
   * Sizes and offsets are native: a file past 4 GiB (a BigTIFF) maps and parses whole.
   * \return the mapped size in bytes. */
  size_t OpenCreateMappedFile(const char* fileName, MappdFileUsePolicy policy, uint32_t extraSize);
  /** \brief Unmaps and closes; a created or appended file is cut at the current offset. No-op when closed. */
  virtual void CloseMappedFile();
  /** \brief The last system error met while opening or mapping. */
  virtual int32_t GetFileError();
  /** \brief The start of the data; size receives its length in bytes. */
  virtual uint8_t* GetMappedAddr(size_t& size);
  /** \brief The start of the data for a caller that holds sizes in 32 bits: size receives the length, at most
   * 0xFFFFFFFF, so that such a caller stays inside the data of a larger file (and sees only its first 4 GiB). */
  uint8_t* GetMappedAddr(uint32_t& size);

  /** \brief Attaches caller memory (not copied, never freed) as the data to parse and write into.
   * \return 1, or 0 when data is attached or a file is open, the address is null, or size is 0. */
  int32_t MapSysMem(void* address, size_t size);

  /** \brief The file handle (the invalid value -1 before opening, 0 after closing). */
  intptr_t GetMapFileHandle() const { return m_hfHandle; }
  /** \brief The current offset into the data. */
  size_t GetCurFileOffset() const { return m_ulCurFileOffset; }
  /** \brief Sets the current offset and the write position. */
  void UpdateFileOffset(size_t offset);
  /** \brief The file name as stored (its last 255 characters). */
  const char* GetFileName() const { return m_szFileName; }
  /** \brief The field delimiter characters, or null. */
  const char* GetRecordDelimiters() const { return m_pszFieldDelimiters.get(); }
  /** \brief 1 when a file is open and mapped, else 0. */
  int32_t IsFileOpen() const;
  /** \brief Stores the temporary-file policy (the next opening resets it to 0). */
  void SetTempFileUsePolicy(TempFileUsePolicy policy) { m_enumTmpFileUsePolicy = policy; }
  /** \brief The temporary-file policy. */
  TempFileUsePolicy GetTempFileUsePolicy() const { return m_enumTmpFileUsePolicy; }
  /** \brief Stores the log-file policy (the next opening resets it to 1). */
  void SetLogFilePolicy(LogFilePolicy policy) { m_enumLogFilePolicy = policy; }
  /** \brief The log-file policy. */
  LogFilePolicy GetLogFilePolicy() const { return m_enumLogFilePolicy; }

  /** \brief Stores a copy of the line-end characters. \return their count; 0 for an empty or null text. */
  int32_t SpecifyLineEnds(const char* lineEnds);
  /** \brief Stores a copy of the field delimiter characters. \return their count; 0 for an empty or null text. */
  int32_t SpecifyRecordDelimiters(const char* delimiters);
  /** \brief Stores a copy of the line-continuation marker. \return its length; 0 for an empty or null text. */
  int32_t SpecifyLineContinuation(const char* marker);

  /** \brief 0 when c (already stepped over) is a line end, else -1; count is 1, or 2 when a carriage return is
   * followed by a line feed, which is then stepped over too. */
  int32_t IsLineEnd(char c, int32_t& count);
  /** \brief Scans the next field (lineMode 0) or line (other): 0 at a line end, k for the k-th delimiter (a zero
   * byte counts as delimiter count + 1), -1 when the data ends. length is the field without its terminator
   * (at most 0x7FFFFFFF, as every length below; a longer field is cut to that); offset receives the new current
   * offset. */
  int32_t FindNextDelimiter(int32_t lineMode, int32_t& length, size_t& offset);
  /** \brief Scans forward for the delimiter with index which; with stopAtLineEnd 1 a line end stops the scan
   * (-1, which 0, offset unchanged), else line ends are stepped over and left out of length. */
  int32_t FindThisDelimiter(int32_t& which, int32_t stopAtLineEnd, int32_t& length, size_t& offset);
  /** \brief Scans backward for the delimiter with index which; with after 1 the offset lands just past it. */
  int32_t FindLastDelimiter(int32_t& which, int32_t stopAtLineEnd, int32_t& length, size_t& offset, int32_t after);
  /** \brief Steps over spaces (32 only); counter grows by the count, which is returned. */
  int32_t SkipLeadingBlanks(int32_t& counter);
  /** \brief Moves to offset; when a line end is there, steps over every line-end byte, stores the new offset
   * and returns 1, else returns 0. */
  int32_t DiscardLineEnds(size_t& offset);
  /** \brief 1 when the bytes at p are the continuation marker, compared within the data; else 0. */
  int32_t IsLineContinuation(const char* p);
  /** \brief Steps over the continuation marker at the current offset: 1, else 0 with nothing moved. */
  int32_t DiscardLineContinuation();
  /** \brief Skips the current line (skipCurrentLine 1) and every following line that starts with the
   * continuation marker; 1 when a continued line was skipped. count adds 2 bytes per line end (and stops at
   * 0x7FFFFFFF). */
  int32_t SpacePastCurRecord(int32_t skipCurrentLine, int32_t& count, size_t& offset);

  /** \brief Assigns the field (up to its first zero byte) to text. \return length, or 0 for no field. */
  static int32_t LoadCStringFromField(std::string& text, const char* field, int32_t length);
  /** \brief The field as a decimal floating-point number ("C" locale); 0.0 for no field. */
  static double GetDoubleFromField(const char* field, int32_t length);
  /** \brief The field as a 32-bit unsigned number in base (0: from a 0x or 0 prefix), saturating at 0xFFFFFFFF
   * like the standard conversion; 0 for no field. */
  static uint32_t GetULongFromField(const char* field, int32_t length, int32_t base);

  /** \brief The 4 bytes at p, big-endian; 0 for null. */
  static int32_t GetBinaryLong(const uint8_t* p);
  /** \brief The 4 bytes at p, big-endian; 0 for null. */
  static uint32_t GetBinaryULong(const uint8_t* p);
  /** \brief The 2 bytes at p, big-endian (0 to 65535); 0 for null. */
  static int32_t GetBinaryShort(const uint8_t* p);
  /** \brief The 2 bytes at p, big-endian (0 to 65535); 0 for null. */
  static int32_t GetBinaryUShort(const uint8_t* p);
  /** \brief The 8 bytes at p as a double in machine order; 0.0 for null. */
  static double GetBinaryDouble(const uint8_t* p);
  /** \brief The 4 bytes at p as a float in machine order; 0.0 for null. */
  static float GetBinaryFloat(const uint8_t* p);
  /** \brief Writes value big-endian at p, or with a null p at the current offset (advancing it by 4) when 4
   * bytes of room are left. \return 1, or 0 when nothing was written. */
  int32_t SetBinaryLong(uint32_t value, uint8_t* p);
  /** \brief SetBinaryLong for 2 bytes. */
  int32_t SetBinaryShort(uint16_t value, uint8_t* p);

  /** \brief Copies up to count bytes at the current offset, cut to the room left. \return the bytes copied. */
  size_t WriteBinDataToFile(const void* bytes, size_t count);
  /** \brief Copies the zero-terminated source, writing each line feed not preceded by a carriage return as
   * CR LF, until the source ends or limit or more bytes are written, then a zero (not counted). destination
   * must hold limit + 2 bytes. \return the bytes written. */
  static int32_t ConvertLineEndsOnOutput(const char* source, char* destination, int32_t limit);
  /** \brief Writes text at the current offset with CR LF line ends and a terminating zero, none of it at or past
   * the end of the data. \return the bytes of text written, or -1 when the text did not fit (it is then cut
   * before the first byte, or CR LF pair, that did not fit). */
  int32_t WriteASCIIToFile(const char* text, MappdFileWritePolicy writePolicy);
  /** \brief Pulls the offset back to just past the last CR LF that lies more than minTail bytes before it (0 when
   * there is none). \return the new offset. */
  size_t TruncateAtLastLineEnd(size_t minTail);
  /** \brief Shortens the data to newLength (back to the last complete line), or keeps only its last tailLength
   * bytes from a line end on, moved to the start. Exactly one of the two must be positive.
   * \return newLength, the kept byte count, the unchanged size, or -1. */
  int64_t TruncateFile(size_t newLength, size_t tailLength);

  /** \brief Writes one "name=value\n" line per field into buffer (capacity size on entry). A line that does not
   * fit with its zero is skipped and counts -1. next receives the end of the text; size and the result the sum
   * of the line lengths. */
  int32_t PrintObject(const char* title, char* buffer, char*& next, int32_t& size);

 protected:
  intptr_t m_hfHandle;         // file descriptor; -1 before opening, 0 after closing
  intptr_t m_hmHandle;         // length of the mapped view while one is mapped, else 0
  uint8_t* m_pbyFileBaseAddr;  // start of the view, or of caller memory
  uint8_t* m_pbyCurWriteAddr;  // where the last write or offset update left the write position
  char m_szFileName[256];
  size_t m_ulCurFileOffset;
  size_t m_ulFileSize;      // bytes of data: file size plus reserved room
  uint32_t m_ulFileAccess;  // access, sharing, creation and attribute values as the policy table names them
  uint32_t m_ulShareMode;
  void* m_lpsaSecurity;  // always null
  uint32_t m_ulCreateFlag;
  uint32_t m_ulAttributes;
  intptr_t m_hTemplateFile;  // always 0
  int32_t m_nFilError;
  std::unique_ptr<char[]> m_pszLineEnds;
  std::unique_ptr<char[]> m_pszFieldDelimiters;
  std::unique_ptr<char[]> m_pszLineContinuation;
  int32_t m_nLineEnds;
  int32_t m_nFieldDelimiters;
  int32_t m_nLineContinuation;
  TempFileUsePolicy m_enumTmpFileUsePolicy;
  LogFilePolicy m_enumLogFilePolicy;

 private:
  void resetToInitialState();
  void openAndMap(const char* fileName, MappdFileUsePolicy policy, uint32_t extraSize);
  [[noreturn]] void fail(int32_t code, const char* message);
  bool hasData() const { return m_pbyFileBaseAddr != nullptr && m_ulFileSize > 0; }
  bool isLineEndChar(uint8_t c) const { return m_isLineEnd[c]; }
  uint32_t stepOverLineEnd(uint8_t c, size_t& pos) const;
  void rebuildCharacterTables();
  size_t roomLeft() const { return m_ulCurFileOffset < m_ulFileSize ? m_ulFileSize - m_ulCurFileOffset : 0; }
  bool canWrite() const { return m_bWritable && hasData(); }
  void syncWriteAddr();

  size_t m_ulFilePointer;    // where the file ended when it was opened: closing compares the offset with it
  bool m_bWritable;          // a read/write view or caller memory; read-only views refuse every write
  // The parsing sets as byte tables, so that a scan tests each byte with one load.
  bool m_isLineEnd[256];
  int32_t m_delimiterNumber[256];  // 1 + index of the byte's first place among the delimiters; 0 when none
};

/** \brief length := strlen(text) (0 for null). \return length + 1 rounded up to even. */
TIFF60VL_API int32_t GetPaddedStringSize(const char* text, int32_t& length);
/** \brief length := size without trailing blanks and zeros (size itself when all are, or size < 1).
 * \return length + 1 rounded up to even. */
TIFF60VL_API int32_t GetPaddedCArraySize(const char* array, int32_t size, int32_t& length);
/** \brief The string's length + 1 rounded up to even. */
TIFF60VL_API int32_t GetPaddedCStringSize(const std::string& text);
/** \brief Copies n bytes, adds n to count. \return destination + n, or destination when nothing was copied. */
TIFF60VL_API char* CopyString(const char* source, char* destination, int32_t n, int32_t& count);
/** \brief Copies n bytes of the string's text (zeros past its end), adds n to count. \return destination + n. */
TIFF60VL_API char* CopyCString(const std::string& text, char* destination, int32_t n, int32_t& count);
/** \brief Copies the text with its zero, plus one more zero when the total is odd; count := bytes written.
 * \return destination past them. */
TIFF60VL_API char* CopyUnsizedString(const char* source, char* destination, int32_t& count);
/** \brief text := the first n bytes of source (up to a zero byte), adds n to count. \return n. */
TIFF60VL_API int32_t CopyToCString(std::string& text, const char* source, int32_t n, int32_t& count);
#endif /* __cplusplus */

TIFF60VL_EXTERN_C_BEGIN

/** \brief Copies n bytes and a terminating zero into destination (n + 1 bytes). \return destination. */
TIFF60VL_API char* LoadTmpString(char* destination, const char* source, int32_t n);
/** \brief A new block of n + 2 bytes holding the first n bytes of source and a zero; release it with free().
 * \return null when n < 0, source is null or memory is short. */
TIFF60VL_API char* GetTmpString(const char* source, int32_t n);

TIFF60VL_EXTERN_C_END

#endif
