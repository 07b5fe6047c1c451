// The data-type codes of a table's columns, as column schemas and the storage layer store them.
#pragma once
#include <cstdint>

// A column's type by its stored number; the words are the names `Tos::dataTypeStr` gives them.
// Some numbers carry two names (the storage layer's and the grid's); the numbers never change.
enum TfieldType : int32_t {
  ftUnknown = 0,          // no type
  ftString = 1,           // "string"
  ftSmallint = 2,         // "smallint"
  ftInteger = 3,          // "integer"
  ftWord = 4,             // "word"
  ftBoolean = 5,          // "boolean": a tick box in the grid
  ftFloat = 6,            // "double"
  ftDouble = 6,           // "double": shown with the column's decimal places
  ftcardinal = 7,         // "cardinal"
  ftDate = 9,             // "date"
  ftTime = 10,            // "time"
  ftDateTime = 11,        // "datetime"
  ftAutoInc = 14,         // a counter the database fills
  ftBlob = 15,            // "blob": never edited in the grid
  ftMemo = 16,            // "memo"
  ftGraphic = 17,         // "image"
  ftMultiLineString = 19, // "multi-line string"
  ftByte = 20,            // one byte
  ftPrimaryKey = 25,      // the table's key
  ftLinear = 26,          // "linear dimension"
  ftArea = 27,            // "area"
  ftPaperLinear = 28,     // "paper dimension"
  ftNotes = 29,           // "notes"
  ftColour = 51,          // "colour"
  ftPercent = 52,         // "percent"
  ftFile = 54,            // "filename"
  ftXYvalues = 61,        // "coordinates"
  ftJpeg = 62,            // "jpeg image"
  ftPolyXYvalues = 67,    // "coordinates" of a polygon
  ftGMT = 68,             // a time of day in universal time
  ftFilename = 69,        // "filepath"
};
