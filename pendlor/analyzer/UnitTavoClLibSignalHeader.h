#pragma once

// The byte header at the start of an analyzer function area's signal file: element
// combination, acquisition interval, sensors with their types and, per element, its address
// and sensor offset. Five versions differ in length and in how many sensors and elements they
// describe; every value is checked, and a setter that refuses a value writes nothing.

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "pendlor/analyzer/ShortString.h"

namespace pendlor::analyzer {

class TTavoFA;

inline constexpr size_t SHeaderArLen = 208;
using TSHeaderAr = std::array<uint8_t, SHeaderArLen>;
using TElemKombStrg = TShortString<2>;

// Where a version keeps its fields, its limits and its error numbers.
struct TSignalHeaderLayout {
  uint8_t Version;
  bool TwoCharElemKomb;
  size_t AkqIntvAt, AnzSensAt, SenValueAt;
  bool SenValue16;
  size_t SenTypeAt, AnzElemsAt, ElemAddrAt, ElemSenOffsAt;
  size_t FillFrom, FillTo; // the element area, 0xFF before anything is written
  int32_t HeaderLen;
  int MaxSens, MaxElems;
  uint8_t MaxSenOffs;
  // The error numbers of SetElemKomb (the empty name of versions 4 and 5), its second
  // character, SetAkqIntv, SetAnzSens, SetSenValue, SetSenType, SetAnzElems, SetElemAddr and
  // SetElemSenOffs.
  int32_t ErrElemKomb, ErrElemKomb2, ErrAkqIntv, ErrAnzSens, ErrSenValue, ErrSenType, ErrAnzElems, ErrElemAddr,
      ErrElemSenOffs;
};

// A function area without elements cannot give an acquisition interval.
inline constexpr int32_t SignalHeaderErrNoElems = 102;

class TtavoSignalHeader {
public:
  virtual ~TtavoSignalHeader() = default;
  TtavoSignalHeader(const TtavoSignalHeader&) = delete;
  TtavoSignalHeader& operator=(const TtavoSignalHeader&) = delete;

  virtual uint8_t GetVersion() const = 0;
  virtual TElemKombStrg GetElemKomb() const = 0;
  virtual void SetElemKomb(std::string_view shortName) = 0;
  virtual uint16_t GetAkqIntv() const = 0;
  virtual void SetAkqIntv(uint16_t akqIntv) = 0;
  virtual uint8_t GetAnzSens() const = 0;
  virtual void SetAnzSens(uint8_t anzSens) = 0;
  virtual uint16_t GetSenValue(int i) const = 0;
  virtual void SetSenValue(int i, uint16_t value) = 0;
  virtual uint8_t GetSenType(int i) const = 0;
  virtual void SetSenType(int i, uint8_t senType) = 0;
  virtual uint8_t GetAnzElems() const = 0;
  virtual void SetAnzElems(uint8_t anzElems) = 0;
  virtual uint8_t GetElemAddr(int j) const = 0;
  virtual void SetElemAddr(int j, uint8_t addr) = 0;
  virtual uint8_t GetElemSenOffs(int j) const = 0;
  virtual void SetElemSenOffs(int j, uint8_t offs) = 0;
  virtual int32_t GetHeaderLen() const = 0;
  virtual void InitHeader() = 0;

  uint8_t DateiKopf() const { return fHeader[0]; }
  uint8_t Version() const { return GetVersion(); }
  TElemKombStrg ElemKomb() const { return GetElemKomb(); }
  uint16_t AkqIntv() const { return GetAkqIntv(); }
  uint8_t AnzSens() const { return GetAnzSens(); }
  uint8_t AnzElems() const { return GetAnzElems(); }
  int32_t HeaderLen() const { return GetHeaderLen(); }
  int32_t Fehler() const { return fError; }
  const TSHeaderAr& Header() const { return fHeader; }

protected:
  TtavoSignalHeader() = default;
  // Builds the header from the FA's current cycle table; the error number, 0 when valid.
  void Build(const TTavoFA* tavoFA, int32_t& errorNo);

  TSHeaderAr fHeader{};
  int32_t fError = 0;
};

// Version 1; the later versions take its methods with their own layout and rules.
class TtavoSignalHeader_1 : public TtavoSignalHeader {
public:
  TtavoSignalHeader_1(const TTavoFA* tavoFA, int32_t& errorNo) { Build(tavoFA, errorNo); }

  uint8_t GetVersion() const override { return Layout().Version; }
  TElemKombStrg GetElemKomb() const override;
  void SetElemKomb(std::string_view shortName) override;
  uint16_t GetAkqIntv() const override;
  void SetAkqIntv(uint16_t akqIntv) override;
  uint8_t GetAnzSens() const override;
  void SetAnzSens(uint8_t anzSens) override;
  uint16_t GetSenValue(int i) const override;
  void SetSenValue(int i, uint16_t value) override;
  uint8_t GetSenType(int i) const override;
  void SetSenType(int i, uint8_t senType) override;
  uint8_t GetAnzElems() const override;
  void SetAnzElems(uint8_t anzElems) override;
  uint8_t GetElemAddr(int j) const override;
  void SetElemAddr(int j, uint8_t addr) override;
  uint8_t GetElemSenOffs(int j) const override;
  void SetElemSenOffs(int j, uint8_t offs) override;
  int32_t GetHeaderLen() const override { return Layout().HeaderLen; }
  void InitHeader() override;

protected:
  struct TDeferBuild {};
  explicit TtavoSignalHeader_1(TDeferBuild) {}

  virtual const TSignalHeaderLayout& Layout() const;
  virtual bool SenTypeAllowed(uint8_t senType) const;

  bool Fail(int32_t errorNo) {
    fError = errorNo;
    return false;
  }
  void PutWord(size_t at, uint16_t value);
  uint16_t Word(size_t at) const;
};

class TtavoSignalHeader_2 : public TtavoSignalHeader_1 {
public:
  TtavoSignalHeader_2(const TTavoFA* tavoFA, int32_t& errorNo) : TtavoSignalHeader_1(TDeferBuild{}) {
    Build(tavoFA, errorNo);
  }

protected:
  explicit TtavoSignalHeader_2(TDeferBuild d) : TtavoSignalHeader_1(d) {}
  const TSignalHeaderLayout& Layout() const override;
  bool SenTypeAllowed(uint8_t senType) const override;
};

class TtavoSignalHeader_3 : public TtavoSignalHeader_2 {
public:
  TtavoSignalHeader_3(const TTavoFA* tavoFA, int32_t& errorNo) : TtavoSignalHeader_2(TDeferBuild{}) {
    Build(tavoFA, errorNo);
  }

protected:
  explicit TtavoSignalHeader_3(TDeferBuild d) : TtavoSignalHeader_2(d) {}
  const TSignalHeaderLayout& Layout() const override;
  bool SenTypeAllowed(uint8_t senType) const override;
};

class TtavoSignalHeader_4 : public TtavoSignalHeader_3 {
public:
  TtavoSignalHeader_4(const TTavoFA* tavoFA, int32_t& errorNo) : TtavoSignalHeader_3(TDeferBuild{}) {
    Build(tavoFA, errorNo);
  }

  void SetElemKomb(std::string_view shortName) override;

protected:
  explicit TtavoSignalHeader_4(TDeferBuild d) : TtavoSignalHeader_3(d) {}
  const TSignalHeaderLayout& Layout() const override;
  bool SenTypeAllowed(uint8_t) const override { return true; }
};

class TtavoSignalHeader_5 : public TtavoSignalHeader_4 {
public:
  TtavoSignalHeader_5(const TTavoFA* tavoFA, int32_t& errorNo) : TtavoSignalHeader_4(TDeferBuild{}) {
    Build(tavoFA, errorNo);
  }

protected:
  const TSignalHeaderLayout& Layout() const override;
};

// The header of that version (1..5) for the FA, null for any other version. With raiseOnError
// a header that cannot describe the FA raises ESignalHeaderError and none is returned.
std::unique_ptr<TtavoSignalHeader> CreateSignalHeader(int version, const TTavoFA* tavoFA, bool raiseOnError);

} // namespace pendlor::analyzer
