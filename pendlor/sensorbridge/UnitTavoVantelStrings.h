#pragma once

// Texts and handles at the library's boundary: the program's texts go in as CP1252 (UTF-8
// where the caller asks), string results come back trimmed, and every handle a wrapper makes
// is freed by a guard, also when the library throws on the way.

#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "pendlor/sensorbridge/Vantel.h"

namespace pendlor::sensorbridge {

// Owns one library handle of a kind and frees it with the kind's delete function.
template <class T, void (*Delete)(T*)>
class TVantelHandle {
public:
  TVantelHandle() = default;
  explicit TVantelHandle(T* handle) : fHandle(handle) {}
  ~TVantelHandle() { Delete(fHandle); }
  TVantelHandle(const TVantelHandle&) = delete;
  TVantelHandle& operator=(const TVantelHandle&) = delete;
  TVantelHandle(TVantelHandle&& other) noexcept : fHandle(std::exchange(other.fHandle, nullptr)) {}
  TVantelHandle& operator=(TVantelHandle&& other) noexcept {
    if (this != &other) {
      Delete(fHandle);
      fHandle = std::exchange(other.fHandle, nullptr);
    }
    return *this;
  }

  T* get() const { return fHandle; }
  // Gives the handle up, for a list of the sensor system that frees it later.
  T* release() { return std::exchange(fHandle, nullptr); }
  explicit operator bool() const { return fHandle != nullptr; }

private:
  T* fHandle = nullptr;
};

using TVantelString = TVantelHandle<zent_string, string_delete>;
using TVantelAddressList = TVantelHandle<zent_AddressList, drivers_Driver_AddressList_delete>;
using TVantelLumo600List = TVantelHandle<zent_Lumo600List, lumo600_Lumo600List_delete>;
using TVantelCategoryList = TVantelHandle<zent_CategoryList, lumo600_CounterController_CategoryList_delete>;
using TVantelCountList = TVantelHandle<zent_CountList, lumo600_CounterController_CountList_delete>;
using TVantelSensorStatusSet = TVantelHandle<zent_SensorStatusSet, lumo600_CounterController_SensorStatusSet_delete>;
using TVantelSensorStatusNotificationList =
    TVantelHandle<zent_SensorStatusNotificationList, lumo600_CounterController_SensorStatusNotificationList_delete>;
using TVantelFunctionAreaStatusList =
    TVantelHandle<zent_FunctionAreaStatusList, lumo600_CounterController_FunctionAreaStatusList_delete>;
// A listing is freed through the library calls that tests script (UnitTavoVantel.h).
void DeleteVantelDataSourceInfoList(zent_DataSourceInfoList* list);
using TVantelDataSourceInfoList = TVantelHandle<zent_DataSourceInfoList, DeleteVantelDataSourceInfoList>;
using TVantelUpdateMethodSet = TVantelHandle<zent_UpdateMethodSet, lumo600_FirmwareController_UpdateMethodSet_delete>;
using TVantelUpdateResultMap = TVantelHandle<zent_UpdateResultMap, lumo600_FirmwareController_UpdateResultMap_delete>;
using TVantelConfiguration = TVantelHandle<zent_Lumo600Configuration, configuration_Lumo600Configuration_delete>;
using TVantelConfigurationMismatches =
    TVantelHandle<zent_ConfigurationMismatches, lumo600_Lumo600_ConfigurationMismatches_delete>;
using TVantelHttpServerSettings = TVantelHandle<zent_HttpServerSettings, fileserver_HttpServerSettings_delete>;

// The bytes a text crosses as: CP1252 ("?" for a character without a form there), or UTF-8.
std::string VantelTextBytes(std::u16string_view text, bool useUtf8 = false);
// The library's text of a failure (CP1252), empty when it gave none.
std::u16string VantelFailureText(const std::exception_ptr& failure);
// A new string handle holding the text.
TVantelString NewVantelString(std::u16string_view text, bool useUtf8 = false);

// The program's text of a string result's bytes: CP1252, without the characters of codes up
// to 32 at either end.
std::u16string VantelResultText(std::string_view bytes);
// The text a string handle holds, as VantelResultText gives it; empty for none.
std::u16string ReadVantelString(const zent_string* string);

// The text of a C function that fills a result handle given first: the handle is made empty,
// read and freed here, also when the function throws.
template <class F, class... Args>
std::u16string VantelStringResult(F&& function, Args&&... args) {
  TVantelString result(string_new(""));
  zent_string* filled = function(result.get(), std::forward<Args>(args)...);
  return ReadVantelString(filled ? filled : result.get());
}

// The same for a getter of a library object; a null object gives an empty text and no call.
template <class F, class Object>
std::u16string VantelObjectText(F&& function, Object* object) {
  if (object == nullptr) return {};
  return VantelStringResult(std::forward<F>(function), object);
}

} // namespace pendlor::sensorbridge
