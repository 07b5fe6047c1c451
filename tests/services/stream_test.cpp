#include "platform/p_filehandle.h"
#include "platform/p_files.h"
#include "services/r_base.h"
#include "services/r_base_stream.h"
#include "services/r_fileBase.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <unistd.h>

namespace {
// bytes that tell their own offset apart
std::string pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 255);
  return s;
}
std::string contents(const std::string& file) {
  std::string b;
  readFileBytes(file, b);
  return b;
}
constexpr int64_t fiveGB = 5LL * 1024 * 1024 * 1024;
}  // namespace

TEST(ReadStream, BufferSizeFollowsTheFileAndReadsCrossBlocks) {
  TempFolder tmp;
  ASSERT_TRUE(writeFileAtomic(tmp.file("small"), "0123456789"));
  Treadstream small(tmp.file("small"));
  EXPECT_EQ(small.bufsize(), 10u);
  EXPECT_EQ(small.size(), 10);
  // a move to the start of a block loads it again from the file, which shows a change made
  // meanwhile; a move inside the loaded block reads the buffer
  char two[2];
  ASSERT_EQ(small.read(two, 2), 2);
  EXPECT_EQ(std::string(two, 2), "01");
  const int h = fileHandleOpen(tmp.file("small"), true);
  ASSERT_GE(h, 0);
  ASSERT_TRUE(fileHandleWrite(h, "ab", 2));
  fileHandleClose(h);
  small.setPos(1);
  ASSERT_EQ(small.read(two, 1), 1);
  EXPECT_EQ(two[0], '1');
  small.setPos(0);
  ASSERT_EQ(small.read(two, 2), 2);
  EXPECT_EQ(std::string(two, 2), "ab");

  std::string data = pattern(2500000);
  ASSERT_TRUE(writeFileAtomic(tmp.file("big"), data));
  // reads of many sizes in turn, crossing block boundaries on the way, give the file back
  for (int64_t chunk : {1, 3, 4, 7, 1000, 65536, 999999, 1000001}) {
    Treadstream rs(tmp.file("big"));
    EXPECT_EQ(rs.bufsize(), 1000000u);
    std::string back;
    std::vector<char> b(static_cast<size_t>(chunk));
    while (rs.position() < rs.size()) {
      int64_t n = rs.read(b.data(), chunk);
      back.append(b.data(), static_cast<size_t>(n));
    }
    EXPECT_TRUE(back == data) << "chunk " << chunk;
  }

  Treadstream rs(tmp.file("big"));
  char four[4];
  rs.setPos(999998);
  EXPECT_EQ(rs.read(four, 4), 4);
  EXPECT_EQ(rs.position(), 1000002);
  EXPECT_EQ(std::string(four, 4), data.substr(999998, 4));
  EXPECT_EQ(rs.read(four, 4), 4);     // from block 1, now loaded
  EXPECT_EQ(std::string(four, 4), data.substr(1000002, 4));

  // past the end: fewer bytes, and the position moves by the size asked for
  rs.setPos(2499998);
  EXPECT_EQ(rs.read(four, 4), 2);
  EXPECT_EQ(rs.position(), 2500002);
  EXPECT_EQ(rs.read(four, 4), 0);
  EXPECT_EQ(rs.directread(10, four, 4), 4);
  EXPECT_EQ(std::string(four, 4), data.substr(10, 4));
  EXPECT_EQ(rs.position(), 2500006);
}

TEST(ReadStream, ANewBufferSizeReadsTheSameBytes) {
  TempFolder tmp;
  const std::string data = pattern(300000);
  ASSERT_TRUE(writeFileAtomic(tmp.file("f"), data));
  Treadstream rs(tmp.file("f"));
  char eight[8];
  ASSERT_EQ(rs.read(eight, 8), 8);   // loads the whole file as block 0
  rs.setBufSize(4096);
  EXPECT_EQ(rs.bufsize(), 4096u);
  rs.setPos(0);      // a block's start loads it into the new buffer
  rs.setPos(100);
  ASSERT_EQ(rs.read(eight, 8), 8);
  EXPECT_EQ(std::string(eight, 8), data.substr(100, 8));
  rs.setPos(4092);   // across the new blocks' boundary
  ASSERT_EQ(rs.read(eight, 8), 8);
  EXPECT_EQ(std::string(eight, 8), data.substr(4092, 8));
  EXPECT_EQ(rs.position(), 4100);
  ASSERT_EQ(rs.read(eight, 8), 8);   // from block 1 of the new size, loaded by that read
  EXPECT_EQ(std::string(eight, 8), data.substr(4100, 8));
  rs.setPos(299990);
  ASSERT_EQ(rs.read(eight, 8), 8);
  EXPECT_EQ(std::string(eight, 8), data.substr(299990, 8));
  rs.setPos(-5);      // a position before the start is the start
  EXPECT_EQ(rs.position(), 0);
  ASSERT_EQ(rs.read(eight, 8), 8);
  EXPECT_EQ(std::string(eight, 8), data.substr(0, 8));
}

TEST(ReadStream, EmptyMissingAndRestingFiles) {
  TempFolder tmp;
  ASSERT_TRUE(writeFileAtomic(tmp.file("empty"), ""));
  Treadstream e(tmp.file("empty"));
  char c[8];
  EXPECT_EQ(e.bufsize(), 0u);
  EXPECT_EQ(e.read(c, 8), 0);
  EXPECT_THROW(Treadstream(tmp.file("absent")), EFOpenError);
  EXPECT_THROW(Treadstream(tmp.path()), EFOpenError);

  ASSERT_TRUE(writeFileAtomic(tmp.file("f"), "abcdef"));
  Treadstream rs(tmp.file("f"));
  rs.setrest(true);
  EXPECT_TRUE(rs.resting());
  rs.setrest(false);
  EXPECT_EQ(rs.read(c, 3), 3);
  EXPECT_EQ(std::string(c, 3), "abc");
  // waking a stream that was not resting also goes back to the start
  rs.setrest(false);
  EXPECT_EQ(rs.position(), 0);
  EXPECT_EQ(rs.read(c, 3), 3);
  EXPECT_EQ(std::string(c, 3), "abc");
  rs.setrest(true);
  rs.setrest(true);
  rs.setrest(false);
  EXPECT_EQ(rs.read(c, 6), 6);
  EXPECT_EQ(std::string(c, 6), "abcdef");
}

TEST(ReadStream, PositionsBeyondFourGigabytes) {
  TempFolder tmp;
  std::string name = tmp.file("sparse");
  ASSERT_TRUE(writeFileAtomic(name, ""));
  ASSERT_EQ(::truncate(name.c_str(), fiveGB), 0);
  {
    TwriteStream ws(name);   // empties it
    ws.setPos(fiveGB - 8);
    ws.write("tail-end", 8);
    ASSERT_TRUE(ws.commit()) << ws.error();
    EXPECT_EQ(ws.getPos(), fiveGB);
  }
  Treadstream rs(name);
  EXPECT_EQ(rs.size(), fiveGB);
  rs.setPos(fiveGB - 8);
  char b[8];
  EXPECT_EQ(rs.read(b, 8), 8);
  EXPECT_EQ(std::string(b, 8), "tail-end");

  // the low-level seek keeps 64-bit offsets as well
  THandle h;
  ASSERT_TRUE(Fileamend(h, name));
  EXPECT_EQ(filesize(h), fiveGB);
  EXPECT_EQ(Tos::filesize(h), fiveGB);
  EXPECT_TRUE(FileSeek(h, fiveGB - 4));
  EXPECT_EQ(Tos::filePosition(h), fiveGB - 4);
  EXPECT_EQ(FileRead(h, b, 8), 4);
  EXPECT_EQ(std::string(b, 4), "-end");
  EXPECT_TRUE(Tos::FileSeek(h, fiveGB - 8));
  EXPECT_EQ(FileRead(h, b, 4), 4);
  EXPECT_EQ(std::string(b, 4), "tail");
  FileClose(h);
}

TEST(WriteStream, BuffersInTenMillionByteBlocksAndGoesBackToFillHeaders) {
  TempFolder tmp;
  std::string name = tmp.file("out.bin");
  std::string data = pattern(25000000);
  {
    TwriteStream ws(name);
    ws.write(data.data(), static_cast<int64_t>(data.size()));
    EXPECT_EQ(fileSize(name), 20000000);          // two full buffers written
    EXPECT_EQ(ws.getPos(), 25000000);
    EXPECT_TRUE(ws.commit());
    EXPECT_EQ(fileSize(name), 25000000);
  }
  EXPECT_TRUE(contents(name) == data);

  {
    TwriteStream ws(name);
    ws.write("HEAD", 4);
    std::string body(96, 'b');
    ws.write(body.data(), 96);
    ws.setPos(0);                                  // writes the 100 buffered bytes first
    EXPECT_EQ(fileSize(name), 100);
    EXPECT_EQ(ws.getPos(), 0);
    ws.write("head", 4);
    EXPECT_EQ(ws.getPos(), 4);
    EXPECT_TRUE(ws.commit());
  }
  EXPECT_EQ(contents(name), "head" + std::string(96, 'b'));

  const std::string accented = tmp.file("f\xC3\xB6rest \xC3\xA9t\xC3\xA9.bin");   // UTF-8 letters kept
  {
    TwriteStream ws(accented);
    ws.write("x", 1);
    EXPECT_TRUE(ws.commit());
  }
  EXPECT_EQ(contents(accented), "x");
}

TEST(WriteStream, KeepsTheFirstFailureAndCommitAnswersFalse) {
  TempFolder tmp;
  TwriteStream lost(tmp.file("no/such/folder/x.bin"));
  lost.write("abc", 3);
  EXPECT_TRUE(lost.failed());
  EXPECT_FALSE(lost.commit());
  EXPECT_NE(lost.error().find("x.bin"), std::string::npos);

  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  // a full disk: the buffered bytes fail when they go out, and the failure stays
  TwriteStream full("/dev/full");
  full.write("abc", 3);
  EXPECT_FALSE(full.failed());
  EXPECT_FALSE(full.commit());
  std::string first = full.error();
  EXPECT_NE(first.find("cannot write"), std::string::npos) << first;
  full.write("def", 3);
  EXPECT_FALSE(full.commit());
  EXPECT_EQ(full.error(), first);
}

TEST(PtrStream, ReadsAForeignBlockWithoutOwningIt) {
  const std::string block = "0123456789";
  TPtrStream ps;
  ps.SetPointer(block.data(), 10);
  char b[6] = {0};
  EXPECT_EQ(ps.read(b, 4), 4);
  EXPECT_EQ(std::string(b, 4), "0123");
  ps.read(b, 3, 7);
  EXPECT_EQ(std::string(b, 3), "789");
  EXPECT_THROW(ps.read(b, 4, 8), EReadError);
  EXPECT_EQ(ps.seek(-2, 2), 8);
  EXPECT_EQ(ps.read(b, 6), 2);
  EXPECT_EQ(block, "0123456789");
  const std::string next = "abcdefghij";
  ps.SetPointer(next.data(), 10);   // a new block to read; the position stands
  EXPECT_EQ(ps.position, 10);
  EXPECT_EQ(ps.read(b, 3), 0);
  ps.seek(0, 0);
  EXPECT_EQ(ps.read(b, 3), 3);
  EXPECT_EQ(std::string(b, 3), "abc");
}

TEST(MemoryStream, ReadsFromItsPositionUpToItsEnd) {
  TMemoryStream m;
  EXPECT_EQ(m.write("abcdef", 6), 6);
  char b[8] = {0};
  EXPECT_EQ(m.read(b, 4), 0);   // the position stands at the end after writing
  EXPECT_EQ(m.seek(1, 0), 1);
  EXPECT_EQ(m.read(b, 3), 3);
  EXPECT_EQ(std::string(b, 3), "bcd");
  EXPECT_EQ(m.read(b, 8), 2);   // only what is left
  EXPECT_EQ(std::string(b, 2), "ef");
  EXPECT_EQ(m.read(b, -1), 0);
  m.setSize(2);
  EXPECT_EQ(m.position, 2);
  EXPECT_EQ(m.read(b, 1), 0);
}
