/*
 * Defines the Tramel-5141 controller document and its device record, both on top of the base-model
 * document. The constructor replaces the base model's constants, and Build lays out two image
 * blocks: a 232-byte header at 0x0000 (six COM records, two LAN records, fixed-offset rows and the
 * scheme text) and a 145400-byte table at 0x1000 (200 devices, then 50 apertures and 50
 * conversions). TDeviceGrendal reuses the Hask1 device rows with a table of changed rows and
 * replaces the protocol factory at one index.
 */
#include "model/uGrendal.h"

// ---------------------------------------------------------------------------------
// Devices

void TDeviceGrendal::LayoutFields(TLayout& layout)
{
    // Where the Tramel-5141 device differs from the Pelvar device.
    static const THask1RowChange changes[] = {
        {"001", 115200, false}, {"007", 2404, false}, {"055", 0, false}, {"068_1", 8, false},
        {"068_2", 0, false},    {"068_3", 1, false},  {"073", 1, false}, {"078", 0, false},
        {"000", 1, false},
    };
    // Being static, the row vector is built on the first call and then shared by every device.
    static const std::vector<TLayoutRow> rows = Hask1DeviceRows(changes);
    layout.Rows(rows);
}

TDevice::TBlockNames TDeviceGrendal::BlockNames() const { return Hask1DeviceBlockNames(); }

TDevProtocolFactory TDeviceGrendal::ProtocolFactory(int index) const
{
    // Its DCON page offers "I-7017", whose TIT values may go out unconverted.
    return index == 8 ? MakeGrendalDconBlock : Hask1ProtocolFactory(index);
}

void TDeviceGrendal::MarkUnusedFields()
{
    // Designated initializers must follow the member order of the options struct.
    MarkHask1DeviceFields(*this, {.FirstLan = 6, .LastLan = 8, .SerialFixedOnLan = true, .IecVariantFixed = false});
}

// ---------------------------------------------------------------------------------
// Document

TGrendalDoc::TGrendalDoc()
{
    ModelName = "Tramel-5141";
    // With base 0, block addresses are the file addresses, so the table block is read from and
    // saved to 0x1000.
    BaseAddress = 0;
    ExpectedSchemeId = "Scheme ID:1.0.0.0";
    PuProtocolMask = 6;
    KpProtocolMask = 0xA6186;
    LogicKindMask = 127;
}

void TGrendalDoc::AfterConstruction()
{
    // The base step runs first, so the name assigned here comes last within this method, giving
    // "Контроллер Tramel-5141".
    TZumo2Doc::AfterConstruction();
    Name = "Контроллер " + ModelName;
}

void TGrendalDoc::Build()
{
    // Six 16-byte strings from offset 96 end at 96 + 6 × 16 = 192, where noname_192 begins. Its 20
    // bytes end at 212, inside the 232-byte block.
    static const TLayoutRow rows[] = {
        {"noname_0", 64, ftLongWord},
        {"noname_1", 68, ftLongWord},
        {"noname_2", 72, ftWord},
        {"021", 74, ftWord, 0, true, {0, 1}},
        {"022", 74, ftWord, 1, false, {1, 1}},
        {"023", 74, ftWord, 0, true, {2, 1}},
        {"024", 74, ftWord, 1, false, {3, 1}},
        {"025", 74, ftWord, 1, true, {4, 1}},
        {"026", 74, ftWord, 0, true, {5, 1}},
        {"027", 74, ftWord, 0, true, {6, 1}},
        {"028", 74, ftWord, 0, true, {7, 1}},
        {"040", 76, ftWord, 0, true},
        {"041", 78, ftWord, 500},
        {"042", 80, ftWord, 500},
        {"043", 82, ftWord},
        {"044", 84, ftWord, 1440},
        {"045", 86, ftWord, 0, true},
        {"048", 88, ftShortInt, -1, true},
        {"049", 89, ftShortInt, -1, true},
        {"047", 90, ftWord, 0, true},
        {.Key = "%.3d", .Offset = 96, .Type = ftString, .Length = 16, .First = 50, .Count = 6},
        // Kept as read; no page edits it.
        {.Key = "noname_192", .Offset = 192, .Type = ftString, .Length = 20},
    };
    TLayout header(*this, AddImageBlock(0x0000, 232), 0);
    // Keys come from Format("COM%d", i) for i = 1..6, placed at the running offset before the LAN
    // records.
    AddNumbered(header, serialPorts_, BlockFactoryOf<TCOMGrendal>(), 6, "COM%d");
    header.List<TETH>("ETH_0", "LAN1");
    header.List<TETH>("ETH_1", "LAN2");
    header.Rows(rows);
    AddSchemeId(header);

    TLayout table(*this, AddImageBlock(0x1000, 145400), 0);
    AddNumbered(table, devices_, BlockFactoryOf<TDeviceGrendal>(), 200, "Устройство_%.2d");
    // This Build replaces the base one, so no logical channels are laid out and logicChannels_
    // stays empty.
    BuildApertures(table, 50);
    BuildScales(table, 50);
}

std::vector<std::string> TGrendalDoc::GetPortNames() const
{
    std::vector<std::string> names;
    // Names start at COM2: port index 0 is listed as "COM2".
    for (int i = 0; i < COMPortCount(); ++i) names.push_back("COM" + std::to_string(i + 2));
    // The three LAN choices always follow the COM names, whatever the COM count.
    names.insert(names.end(), {"LAN1", "LAN2", "LAN1 или LAN2"});
    return names;
}

std::unique_ptr<TZumo2Doc> MakeGrendalDoc() { return MakeDocument<TGrendalDoc>(); }
