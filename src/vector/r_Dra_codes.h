// The numbers of the drawing file's layout that its reader and writer both test or write:
// record codes (byte 1 of every record header) and the tags of the attribute record's entries.
// They are stored in every drawing file and never change.
#pragma once
#include <cstdint>

// A record's kind by its code. Record codes and object types are separate numberings: code 21
// is a line record, while type 21 is what the index notes for code 5.
enum TdraRecord : uint8_t {
  recLine = 1,          // line; written for object type 2
  recPolygon = 2,       // polygon; written for object type 6
  recPoint = 3,         // point; written for object type 1
  recText = 4,          // text; written for object type 20
  recOlder5 = 5,        // an older kind: indexed as type 21, never decoded into an object
  recFileHeader = 8,    // the file header record, always first: the box of all objects
  recMultiline = 11,    // multiline; written for object type 11
  recOlder12 = 12,      // an older kind: indexed as type 22, never decoded into an object
  recPointOther = 20,   // point, not written: decoded like a point record
  recLineOther = 21,    // line, not written: decoded like a line record
  recLineThird = 24,    // line, not written: decoded like a line record
  recAttributes = 54,   // the attribute record, directly after every object record
  recOlder63 = 63,      // an older kind: indexed, not decoded
  recIni = 65,          // the ini record: columns, settings, symbols
  recFileList = 66,     // one file of the list's file list
  recAttachment = 67,   // one file attached to the object before it
  recIniPointer = 68,   // the last record: the ini record's offset
  recVersion = 69,      // the version record, second: byte 10 is the format version
};

// The tag of one entry of the attribute record. Tags 1 to 19 carry 4 bytes, 20 to 39 carry
// 8 bytes (34 aside), text tags a count of UTF-16 code units and the units, the point-list tag
// a count and pairs of int32.
enum TdraTag : int32_t {
  tagStyle = 2,            // int32: the style number, full value
  tagHjustify = 4,         // int32: horizontal justification
  tagVjustify = 5,         // int32: vertical justification
  tagTipType = 8,          // int32: the call-out tip's kind
  tagSymbolMultiply = 9,   // int32: the symbol's size factor
  tagDataId = 10,          // uint32: the object's data id
  tagUid = 11,             // uint32: the object's unique id
  tagParentUid = 15,       // uint32: the unique id of its parent
  tagJustifyFlags = 16,    // int32: justification flags
  tagTextRotation = 22,    // double: text rotation
  tagTipX = 27,            // double: call-out tip x
  tagTipY = 28,            // double: call-out tip y
  tagZ = 33,               // double: height
  tagSkipped = 34,         // int32 n, then n x 16 bytes that readers skip; never written
  tagCaption = 50,         // text: the caption
  tagId = 51,              // text: the id
  tagValues = 54,          // text: the attribute values, one per line ended by CR LF
  tagMicrostyle = 58,      // point list: (property code, value) pairs of the object's own style
  tagSymbol = 59,          // text: the object's symbol definition
  tagNotes = 62,           // text: notes
  tagCategory = 63,        // text: category
};
