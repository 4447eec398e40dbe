"""Seeded catalogue of the development server.

`build_catalogue(base_url)` makes the whole catalogue in memory from fixed
tables and one seeded random generator, so every start gives the same
categories, applications, component pages, pictures and installer bytes.
Only the addresses in the records depend on `base_url` (the address the
server listens on). Nothing here touches the disk or the network.

Records follow the catalogue's application record: 42 keys, always present,
with the exact JSON kinds the program reads (integers, texts, free values).
"""

import hashlib
import random

import installers
from png import hue_colour, picture

SEED = 20261216
FIRST_APP_ID = 1001
# Every time stamp lies in the past of any real run (2024-01-01 .. 2026-06-30 UTC),
# so a cached record is never older than its catalogue twin by accident.
EARLIEST_MS = 1704067200000
LATEST_MS = 1782777600000

# (id, name, cate_type, children as (id, name)); games are cate_type 2.
CATEGORIES = [
    (1, "聊天社交", 1, [(101, "即时通讯"), (102, "社区论坛")]),
    (2, "视频影音", 1, [(201, "视频播放"), (202, "音乐音频"), (203, "直播")]),
    (3, "办公效率", 1, [(301, "文档编辑"), (302, "笔记记录"), (303, "PDF工具")]),
    (4, "系统工具", 1, [(401, "清理优化"), (402, "压缩解压"), (403, "驱动硬件")]),
    (5, "浏览器", 1, []),
    (6, "图形图像", 1, [(601, "图片处理"), (602, "设计绘图")]),
    (7, "教育学习", 1, []),
    (8, "AI工具", 1, [(801, "AI对话"), (802, "AI绘画"), (803, "AI写作")]),
    (9, "安全防护", 1, []),
    (10, "开发编程", 1, []),
    (11, "游戏娱乐", 2, [(20, "休闲益智"), (21, "角色扮演"), (22, "策略经营"),
                     (23, "动作射击"), (24, "棋牌桌游"), (25, "赛车竞速")]),
]

# (name, leaf category id); every name is made up for this catalogue.
APPS = [
    ("飞鸽聊聊", 101), ("青鸟会话", 101), ("圈子广场", 102),
    ("星河影音", 201), ("拾光播放器", 201), ("极光视频", 201),
    ("声浪音乐", 202), ("木耳听书", 202), ("回声电台", 202), ("节拍K歌", 202),
    ("萤火直播", 203), ("弹幕放映厅", 203),
    ("墨云文档", 301), ("青简办公", 301), ("方寸表格", 301), ("简报演示", 301),
    ("墨言笔记", 302), ("随手记事本", 302), ("灵感卡片", 302),
    ("纸鸢PDF", 303), ("速阅PDF阅读器", 303),
    ("净界清理大师", 401), ("轻风加速器", 401), ("磁盘管家", 401), ("系统守望者", 401),
    ("千层压缩", 402), ("快拆解压", 402),
    ("芯驱助手", 403), ("硬件探针", 403),
    ("云帆浏览器", 5), ("青松浏览器", 5), ("极速星浏览器", 5),
    ("光影修图", 601), ("像素工坊", 601), ("画境设计", 602), ("线稿大师", 602),
    ("知行课堂", 7), ("算术小达人", 7), ("墨香诗词", 7), ("口袋英语", 7),
    ("灵犀AI助手", 801), ("问渠AI", 801), ("星语AI伴侣", 801),
    ("绘梦AI", 802), ("丹青AI画室", 802), ("妙笔AI写作", 803), ("文思AI", 803),
    ("铁壁安全卫士", 9), ("守夜人防护", 9), ("隐私保险箱", 9),
    ("码上编辑器", 10), ("终端星", 10), ("数据库观察者", 10), ("接口调试台", 10),
    ("消消乐园", 20), ("方块物语", 20), ("泡泡星球", 20), ("喵星人跑酷", 20),
    ("山海奇谭", 21), ("剑影江湖", 21), ("星穹远征", 21),
    ("城邦崛起", 22), ("美食街物语", 22), ("三国谋略", 22),
    ("钢铁前线", 23), ("暗影突击", 23), ("末日方舟", 23),
    ("欢乐象棋", 24), ("围棋道场", 24), ("四人麻将馆", 24),
    ("疾风赛道", 25), ("极限漂移", 25),
]

# A long shelf of utilities in one sub-category (401 "清理优化"), so that the
# category pages have more than three pages of 24: every prefix with every
# suffix, in order. Each prefix names exactly ten applications, so a search
# for one of them fills exactly one page of ten. The shelf stays out of the
# component pages and the recommendations, which keep the featured 72.
SHELF_PREFIXES = ["晴空", "远山", "海风", "松涛", "星火", "流云", "竹影", "雪松"]
SHELF_SUFFIXES = ["清理", "优化", "加速", "修复", "备份", "监控", "卫士", "助手", "管家", "精灵"]
SHELF_CATEGORY = 401
SHELF_SIZE = 76

# Shelf applications with a description and screenshot count of their own,
# for the detail page: a one-word description without screenshots, one that
# needs exactly four lines of the page (about three and a half lines of
# text at the page's width) with two, and a 10,000-character run without a
# single break opportunity with five.
FOUR_LINES = ("远山修复是一款专注于系统修复的小工具，能够自动检测常见的系统故障并给出修复建议，"
              "支持注册表清理、启动项管理、系统文件校验与网络环境重置等功能，界面简洁明了，"
              "操作一步到位，即使是电脑新手也能轻松上手；同时提供修复前自动备份与一键还原，"
              "让每一次修复都安全可靠，无需担心误操作带来的影响。软件还内置了常见问题知识库与详细的修复日志，"
              "每一步操作都有据可查；定期更新的修复方案覆盖主流系统版本，遇到疑难问题时还可以一键导出诊断报告，"
              "方便向技术支持寻求帮助。")
UNBROKEN = ("VemoraStoreUnbrokenDescriptionRun" * 304)[:10000]
SHELF_SPECIAL = {
    "晴空清理": ("好用", 0),
    "远山修复": (FOUR_LINES, 2),
    "海风加速": (UNBROKEN, 5),
}

DEVELOPERS = ["澄澜科技", "青禾网络", "远帆软件", "星图互动", "墨韵工作室",
              "云栖数码", "北辰信息", "南岭游戏", "晨曦智能", "河图创意"]

# Top category id -> (what the application is, two selling points).
FLAVOUR = {
    1: ("轻巧好用的沟通工具", ["消息多端同步", "群聊与文件传输一应俱全"]),
    2: ("画质出众的影音软件", ["支持主流音视频格式", "硬件加速播放更省电"]),
    3: ("高效的办公软件", ["兼容常见文档格式", "云端保存随时继续"]),
    4: ("实用的系统工具", ["一键扫描释放空间", "占用资源极少"]),
    5: ("快速安全的浏览器", ["内置广告过滤", "标签页管理井井有条"]),
    6: ("专业的图像软件", ["上百种滤镜与模板", "图层编辑精细可控"]),
    7: ("寓教于乐的学习软件", ["名师课程每日更新", "错题本帮你查漏补缺"]),
    8: ("聪明的AI工具", ["一句话生成所需内容", "支持多轮追问"]),
    9: ("可靠的安全软件", ["实时拦截可疑程序", "隐私文件加密保护"]),
    10: ("顺手的开发工具", ["语法高亮与智能补全", "插件丰富可自由扩展"]),
    11: ("好玩的电脑游戏", ["精美画面流畅运行", "每周推出新活动"]),
}

TAGS = [(1, "官方"), (2, "免费"), (3, "热门"), (4, "无广告"), (5, "绿色"),
        (6, "小巧"), (7, "多人"), (8, "单机"), (9, "新品"), (10, "精选")]

EXEC_PARAMS = ["", "/S", "/VERYSILENT /NORESTART", "--silent"]

# Component code -> (name, subtitle, type, which applications, how many).
# Selectors: a set of top category ids, "games", "all", "banner" (banner
# entries instead of application records) or "rank:<key>".
COMPONENTS = {
    "HomeSearchBarInput": ("搜索框轮播", "大家都在搜", "search", "all", 12),
    "HomeSearchBarHot": ("热搜榜", "实时热度", "search", "rank:download", 20),
    "HomeSearchBarRecommend": ("猜你在找", "为你推荐", "search", "all", 12),
    "HomeHotRecommendBanner": ("热门推荐", "精彩不容错过", "banner", "banner", 5),
    "HomeHotRecommendBannerRight": ("专题推荐", "编辑精选", "banner", "banner", 3),
    "NavRecommendBaoKuan": ("爆款应用", "人气之选", "list", "all", 32),
    "HomeDownloadRankingGroup1": ("下载榜", "本周下载最多", "ranking", "rank:download", 20),
    "HomeDownloadRankingGroup2": ("新品榜", "近期上架", "ranking", "rank:new", 20),
    "HomeDownloadRankingGroup3": ("好评榜", "口碑之选", "ranking", "rank:rating", 20),
    "HomeFunplay": ("畅玩游戏", "休闲时光", "list", "games", 24),
    "HomeFunplayRecommend": ("游戏精选", "本周主推", "showcase", "games", 5),
    "HomeAI": ("AI应用", "智能新体验", "list", {8}, 24),
    "HomeAIRecommend": ("AI推荐", "效率翻倍", "card", {8}, 12),
    "NavRecommendWatchDrama": ("追剧必备", "热剧抢先看", "list", {2}, 24),
    "NavRecommendOfficeSuite": ("办公套件", "职场好帮手", "card", {3}, 12),
    "NavRecommendSystemTools": ("系统工具", "电脑更顺畅", "list", {4, 9}, 24),
    "NavRecommendVideoMaster": ("影音达人", "视听盛宴", "list", {2, 6}, 24),
    "NavRecommendEduReading": ("教育阅读", "学习新知", "card", {7, 3}, 12),
    "NavRecommendBrowserSet": ("浏览器合集", "上网更快", "list", {5, 9}, 24),
    "AIBanner": ("AI专区", "智能办公与创作", "banner-app", {8}, 6),
    "NavAIHelper": ("AI助手", "有问必答", "list", {8}, 24),
    "NavAIOneClickAI": ("一键AI", "轻松上手", "card", {8}, 12),
    "NavAIWorkSaver": ("AI省时办公", "少加班", "list", {8, 3}, 24),
    "NavAICollection": ("AI合集", "全部AI应用", "list", {8}, 24),
    "NavAICompanion": ("AI伙伴", "聊天陪伴", "card", {8, 1}, 2),
    "NavAIBoost": ("AI加速", "创作提速", "list", {8, 6}, 24),
    "GameBanner": ("游戏大作", "火热上线", "banner-app", "games", 4),
    "NavGameHotGamesTab": ("热门游戏", "", "tab", "games", 24),
    "NavGameGameTab": ("单机游戏", "", "tab", "games", 24),
    "NavGameOnlineGameTab": ("网络游戏", "", "tab", "games", 24),
    "NavGameMobilePC": ("手游电脑版", "", "tab", "games", 24),
    "NavGameMustPlay": ("必玩大作", "口碑佳作", "card", "games", 12),
    "NavGameWeeklyHot": ("本周热玩", "玩家热议", "list", "games", 24),
    "NavGameClassicGames": ("经典游戏", "回味经典", "list", "games", 24),
    "NavGameNewGames": ("新游速递", "抢先体验", "card", "games", 12),
    "NavGameVendorSpecial": ("厂商专区", "品牌精选", "list", "games", 24),
    "NavGamePlayerRecommend": ("玩家推荐", "好友都在玩", "card", "games", 12),
    "MediaBanner": ("影音推荐", "视听新潮流", "banner-app", {2}, 5),
    "NavVideoVideoMusic": ("视频音乐", "娱乐一站式", "list", {2}, 24),
    "NavVideoUnlockVision": ("解锁视界", "高清画质", "card", {2, 6}, 12),
    "NavVideoTreasureApp": ("宝藏应用", "小众好用", "list", {2, 6}, 24),
    "NavVideoFamilyWatch": ("全家一起看", "老少皆宜", "list", {2, 7}, 24),
    "NavVideoMusicMV": ("音乐MV", "聆听好声音", "card", {2}, 12),
    "NavVideoCelebrityVideo": ("明星视频", "追星必备", "list", {2}, 24),
    "OfficeBanner": ("办公推荐", "高效办公", "banner-app", {3}, 5),
    "NavOfficeWorkProductivity": ("工作效率", "事半功倍", "list", {3}, 24),
    "NavOfficeOfficeBoost": ("办公加速", "流程更顺", "card", {3, 4}, 12),
    "NavOfficeOfficeTools": ("办公工具", "实用好帮手", "list", {3, 4}, 24),
    "NavOfficeNewEmployeeHelper": ("新人助手", "入职必装", "list", {3, 1}, 24),
    "NavOfficeBoostTools": ("提效工具", "节省时间", "card", {3, 8}, 12),
    "NavOfficeOfficeSecrets": ("办公秘籍", "老手都在用", "list", {3, 10}, 30),
}

# Sections the pages show in a degraded form on purpose: NavAICompanion has
# fewer entries (2, above) than the three cards its page asks for, and the
# component below always fails with this code and message.
FAILING_COMPONENTS = {
    "NavVideoCelebrityVideo": (503, "组件暂时不可用"),
}


def _parents():
    parent = {}
    names = {}
    for cid, name, _type, children in CATEGORIES:
        names[cid] = name
        parent[cid] = 0
        for child_id, child_name in children:
            names[child_id] = child_name
            parent[child_id] = cid
    return parent, names


class Catalogue:
    """The seeded catalogue: records, categories, components and files."""

    def __init__(self, base_url):
        self.base_url = base_url
        self.rng = random.Random(SEED)
        self.parent, self.cate_names = _parents()
        self.colours = {}
        self.installers = {}
        self._pictures = {}
        self.apps = [self._make_app(i, name, cate) for i, (name, cate) in enumerate(APPS)]
        self.featured = list(self.apps)
        self.component_versions = {code: 1 + self.rng.randrange(5) for code in COMPONENTS}
        self.component_entries = {code: self._pick_entries(code) for code in COMPONENTS}
        self.apps = self.featured + self._make_shelf()
        self.by_id = {a["app_id"]: a for a in self.apps}

    # -- applications -----------------------------------------------------

    def _url(self, path):
        return self.base_url + path

    def _make_shelf(self):
        """The shelf of SHELF_SIZE utilities, drawn from a generator of its own
        so the featured applications stay as they were."""
        self.rng, featured_rng = random.Random(SEED + 1), self.rng
        names = [p + s for p in SHELF_PREFIXES for s in SHELF_SUFFIXES][:SHELF_SIZE]
        shelf = []
        for n, name in enumerate(names):
            app = self._make_app(len(APPS) + n, name, SHELF_CATEGORY, size_kib=(110, 50))
            if name in SHELF_SPECIAL:
                description, shots = SHELF_SPECIAL[name]
                app["description"] = description
                app["snapshots"]["screenshot"] = [
                    {"snapshot_url": self._url("/static/shot/%d/%d.png" % (app["app_id"], k))}
                    for k in range(1, shots + 1)]
            shelf.append(app)
        self.rng = featured_rng
        return shelf

    def _make_app(self, index, name, cate_id, size_kib=(200, 400)):
        rng = self.rng
        app_id = FIRST_APP_ID + index
        top = self.parent[cate_id] or cate_id
        is_game = top == 11
        self.colours[app_id] = (index * 0.618034) % 1.0
        version = "%d.%d.%d" % (rng.randrange(1, 12), rng.randrange(0, 10), rng.randrange(0, 30))
        size = size_kib[0] * 1024 + rng.randrange(0, size_kib[1]) * 1024 + rng.randrange(0, 1024)
        slug = "app%d" % app_id
        what, points = FLAVOUR[top]
        developer = DEVELOPERS[index % len(DEVELOPERS)]
        data = installers.script(app_id, index, name, version, developer, size)
        self.installers[app_id] = data
        published = rng.randrange(EARLIEST_MS, LATEST_MS - 90 * 86400000)
        updated = rng.randrange(published, LATEST_MS)
        tag_ids = sorted(rng.sample(range(len(TAGS)), rng.randrange(1, 4)))
        covers = [{"snapshot_url": self._url("/static/cover/%d/%d.png" % (app_id, n))}
                  for n in range(1, 3 + index % 3 + 1)]
        shots = [{"snapshot_url": self._url("/static/shot/%d/%d.png" % (app_id, n))}
                 for n in range(1, 2 + index % 4 + 1)]
        rating = 3.5 + rng.randrange(0, 16) / 10
        return {
            "app_id": app_id,
            "app_type": 2 if is_game else 1,
            "pkg_name": "com.vemora.dev.%s" % slug,
            "app_name": name,
            "version_name": version,
            "version_code": str(int(version.replace(".", "")) + 100),
            "video_url": "",
            "app_url": self._url("/download/%d/%s_%s.exe" % (app_id, slug, version)),
            "icon": self._url("/static/icon/%d.png" % app_id),
            "size": size,
            "cate_id": cate_id,
            "cate_name": self.cate_names[cate_id],
            "parent_cate_id": self.parent[cate_id],
            "developer": developer,
            "icp_number": "沪ICP备%08d号-%d" % (rng.randrange(10**7, 10**8), 1 + index % 3),
            "privacy_agreement": self._url("/static/privacy/%d.html" % app_id),
            "ext_info": {"arch": "x64" if index % 4 else "x86", "min_ram_mb": 1024 * (1 + index % 4),
                         "silent_install": bool(index % 2)},
            "permissions": "网络访问;读写用户文件" if index % 3 else "网络访问",
            "md5": hashlib.md5(data).hexdigest(),
            "description": "%s是一款%s，%s，%s。由%s出品，适合日常使用。" % (name, what, points[0], points[1], developer),
            "changelog": "%s 版本更新：\n1. %s\n2. 修复已知问题\n3. 优化启动速度" % (version, points[index % 2]),
            "status": 1,
            "editor_intro": "%s，%s" % (points[index % 2], "值得一试" if index % 2 else "口碑之选"),
            "editor_score": "%.1f" % min(5.0, rating + 0.2),
            "average_rating": "%.1f" % rating,
            "rating_count": rng.randrange(100, 50000),
            "download_count": rng.randrange(1000, 5000000),
            "booking_count": 0,
            "app_publish_time": published,
            "app_update_time": updated,
            "is_booking": 0,
            "suitable_age": [0, 8, 12, 16][index % 4] if is_game else 0,
            "tag_ids": ",".join(str(TAGS[t][0]) for t in tag_ids),
            "operator": "澄澜应用商店",
            "supported_os": "Windows 7/8/10/11" if index % 5 else "Windows 10/11",
            "language": "简体中文",
            "created_at": published,
            "updated_at": updated,
            "snapshots": {"cover": covers, "screenshot": shots},
            "tags": [{"tag_id": TAGS[t][0], "tag_name": TAGS[t][1]} for t in tag_ids],
            "filename": "" if index % 3 == 0 else "%s_setup" % slug,
            "exec_param": EXEC_PARAMS[index % len(EXEC_PARAMS)],
        }

    def top_category(self, app):
        return self.parent[app["cate_id"]] or app["cate_id"]

    # -- component pages --------------------------------------------------

    def _ranked(self, key):
        if key == "download":
            return sorted(self.featured, key=lambda a: (-a["download_count"], a["app_id"]))
        if key == "new":
            return sorted(self.featured, key=lambda a: (-a["app_publish_time"], a["app_id"]))
        return sorted(self.featured, key=lambda a: (-float(a["average_rating"]), -a["rating_count"], a["app_id"]))

    def _pick_entries(self, code):
        _name, _sub, _type, selector, count = COMPONENTS[code]
        order = list(self.featured)
        random.Random("%d-%s" % (SEED, code)).shuffle(order)
        if selector == "banner":
            return [self._banner_entry(code, n, a) for n, a in enumerate(order[:count])]
        if isinstance(selector, str) and selector.startswith("rank:"):
            return self._ranked(selector[5:])[:count]
        if selector == "all":
            return order[:count]
        tops = {11} if selector == "games" else selector
        chosen = [a for a in order if self.top_category(a) in tops]
        rest = [a for a in order if self.top_category(a) not in tops]
        return (chosen + rest)[:count]

    def _banner_entry(self, code, n, app):
        return {
            "app_id": app["app_id"],
            "image_url": self._url("/static/banner/%s/%d.png" % (code, n + 1)),
            "ad_name": app["app_name"],
            "title": "%s 全新上线" % app["app_name"],
            "description": app["editor_intro"],
        }

    def component(self, code, page, size):
        """One page of a component, or None for an unknown code."""
        if code not in COMPONENTS:
            return None
        name, subtitle, kind, _selector, _count = COMPONENTS[code]
        return {
            "component_code": code,
            "component_name": name,
            "component_subtitle": subtitle,
            "component_type": kind,
            "component_version": self.component_versions[code],
            "component_data": page_slice(self.component_entries[code], page, size),
        }

    # -- categories -------------------------------------------------------

    def _category(self, cid, name, ctype, children):
        kids = None
        if children is not None:
            kids = [self._category(k, n, ctype, None) for k, n in children]
        return {"cate_id": cid, "cate_name": name, "cate_type": ctype, "cate_version": 1,
                "icon_url": self._url("/static/cate/%d.png" % cid), "children": kids}

    def categories(self):
        return [self._category(cid, name, ctype, children or None)
                for cid, name, ctype, children in CATEGORIES]

    def game_categories(self):
        games = [c for c in CATEGORIES if c[2] == 2][0]
        return [self._category(cid, name, 2, None) for cid, name in games[3]]

    def apps_in_category(self, cate_id):
        if cate_id == 0:
            return list(self.apps)
        return [a for a in self.apps if a["cate_id"] == cate_id or self.parent[a["cate_id"]] == cate_id]

    # -- recommendations and search --------------------------------------

    def like(self, cate_id, exclude):
        rest = [a for a in self._ranked("download") if a["app_id"] != exclude]
        top = self.parent.get(cate_id, 0) or cate_id
        same = [a for a in rest if a["cate_id"] == cate_id]
        near = [a for a in rest if a not in same and self.top_category(a) == top]
        return same + near + [a for a in rest if a not in same and a not in near]

    def more(self):
        return self._ranked("download")

    def search(self, keyword):
        needle = keyword.strip().lower()
        if not needle:
            return []
        by_name = [a for a in self.apps if needle in a["app_name"].lower()]
        by_text = [a for a in self.apps if a not in by_name and any(
            needle in str(a[k]).lower() for k in ("editor_intro", "description", "developer", "cate_name"))]
        by_tag = [a for a in self.apps if a not in by_name and a not in by_text
                  and any(needle in t["tag_name"].lower() for t in a["tags"])]
        return by_name + by_text + by_tag

    # -- pictures -----------------------------------------------------------

    def picture(self, kind, key, n):
        """PNG bytes of one picture, drawn on first use and kept."""
        found = self._pictures.get((kind, key, n))
        if found is None:
            found = self._pictures[(kind, key, n)] = render_picture(self, kind, key, n)
        return found

    def colour_of(self, kind, key, n):
        if kind == "cate":
            return hue_colour(int(key) * 0.13, 0.5, 0.9)
        if kind == "banner":
            return hue_colour((sum(map(ord, key)) * 0.071 + n * 0.29) % 1.0, 0.55, 0.75)
        hue = self.colours[int(key)]
        if kind == "icon":
            return hue_colour(hue)
        shift = 0.04 * n if kind == "cover" else -0.05 * n
        return hue_colour(hue + shift, 0.5, 0.7 if kind == "cover" else 0.8)


PICTURE_SIZES = {"icon": (96, 96), "cate": (24, 24), "cover": (480, 270),
                 "shot": (480, 270), "banner": (640, 240)}


def render_picture(catalogue, kind, key, n):
    width, height = PICTURE_SIZES[kind]
    return picture(width, height, catalogue.colour_of(kind, key, n))


def page_slice(items, page, size):
    """Items of a 1-based page; a page below 1 reads as the first one."""
    if size <= 0:
        return []
    start = (max(page, 1) - 1) * size
    return items[start:start + size]


def build_catalogue(base_url):
    return Catalogue(base_url)
