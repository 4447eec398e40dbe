// Plain sections of the catalogue pages in their order, as
// [component code, size, kind, card height]: "d" rows with "更多",
// "f" a row of cards (217 px high where given, else 150).
export const SECTION_TABLE = {
  recommend: [
    ['HomeAI', 8, 'd'],
    ['HomeAIRecommend', 3, 'f'],
    ['NavRecommendWatchDrama', 8, 'd'],
    ['NavRecommendOfficeSuite', 3, 'f'],
    ['NavRecommendSystemTools', 8, 'd'],
    ['NavRecommendVideoMaster', 8, 'd'],
    ['NavRecommendEduReading', 3, 'f'],
    ['NavRecommendBrowserSet', 8, 'd'],
  ],
  ai: [
    ['NavAIHelper', 8, 'd'],
    ['NavAIOneClickAI', 2, 'f', 217],
    ['NavAIWorkSaver', 8, 'd'],
    ['NavAICollection', 8, 'd'],
    ['NavAICompanion', 3, 'f'],
    ['NavAIBoost', 8, 'd'],
  ],
  game: [
    ['NavGameMustPlay', 2, 'f', 217],
    ['NavGameWeeklyHot', 8, 'd'],
    ['NavGameClassicGames', 8, 'd'],
    ['NavGameNewGames', 3, 'f'],
    ['NavGameVendorSpecial', 8, 'd'],
    ['NavGamePlayerRecommend', 3, 'f'],
  ],
  media: [
    ['NavVideoVideoMusic', 8, 'd'],
    ['NavVideoUnlockVision', 3, 'f'],
    ['NavVideoTreasureApp', 8, 'd'],
    ['NavVideoFamilyWatch', 8, 'd'],
    ['NavVideoMusicMV', 2, 'f', 217],
    ['NavVideoCelebrityVideo', 8, 'd'],
  ],
  office: [
    ['NavOfficeWorkProductivity', 8, 'd'],
    ['NavOfficeOfficeBoost', 3, 'f'],
    ['NavOfficeOfficeTools', 8, 'd'],
    ['NavOfficeNewEmployeeHelper', 8, 'd'],
    ['NavOfficeBoostTools', 2, 'f', 217],
    ['NavOfficeOfficeSecrets', 12, 'd'],
  ],
}

const KINDS = { d: 'download-item', f: 'fixed-item' }

export function sectionOptions(kind, height) {
  return height ? { type: KINDS[kind], height } : { type: KINDS[kind] }
}
